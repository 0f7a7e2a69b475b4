#include <windows.h>

#include <io.h>

#include <cstdio>

#include "host/console_win.h"
#include "host/session.h"

namespace {

constexpr int kBarWidth = 40;
int shownPercent = -1;  // -1: no bar on screen

// A dialog of this process waits for its user: it is closed as its Cancel would
// close it, so that a stop asked for while the settings dialog is open ends the
// run at once (the preview's next request would report it too).
BOOL CALLBACK CloseDialog(HWND window, LPARAM) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    char className[16] = {};
    if (process == GetCurrentProcessId() && GetClassNameA(window, className, sizeof className) &&
        lstrcmpA(className, "#32770") == 0)
        PostMessageA(window, WM_CLOSE, 0, 0);
    return TRUE;
}

BOOL WINAPI OnConsoleControl(DWORD event) {
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
        RequestHostStop();
        EnumWindows(CloseDialog, 0);
        return TRUE;
    }
    return FALSE;
}

bool StderrIsTerminal() {
    static const bool terminal = _isatty(_fileno(stderr)) != 0;
    return terminal;
}

}  // namespace

void InstallStopOnCtrlC() { SetConsoleCtrlHandler(OnConsoleControl, TRUE); }

void ShowConsoleProgress(int32_t done, int32_t total) {
    if (total <= 0 || !StderrIsTerminal()) return;
    const int64_t clamped = done < 0 ? 0 : done > total ? total : done;
    const int percent = int(clamped * 100 / total);
    if (percent == shownPercent) return;
    shownPercent = percent;
    char bar[kBarWidth + 1];
    const int filled = percent * kBarWidth / 100;
    for (int i = 0; i < kBarWidth; ++i) bar[i] = i < filled ? '#' : '.';
    bar[kBarWidth] = 0;
    // One write a redraw: the console shows it as one update.
    char line[kBarWidth + 32];
    const int length = std::snprintf(line, sizeof line, "\rfiltering [%s] %3d%%", bar, percent);
    std::fwrite(line, 1, size_t(length), stderr);
    std::fflush(stderr);
}

void EndConsoleProgress() {
    if (shownPercent < 0) return;
    char line[kBarWidth + 32];
    const int length = std::snprintf(line, sizeof line, "\r%*s\r", kBarWidth + 20, "");
    std::fwrite(line, 1, size_t(length), stderr);
    std::fflush(stderr);
    shownPercent = -1;
}

int32_t PhysicalMemoryLimit() {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status)) return 256 << 20;
    const DWORDLONG half = status.ullTotalPhys / 2;
    return half > DWORDLONG(INT32_MAX) ? INT32_MAX : int32_t(half);
}

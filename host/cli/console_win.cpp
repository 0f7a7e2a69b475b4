#include <windows.h>

#include <io.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <mutex>
#include <thread>

#include "host/cli/complain.h"
#include "host/cli/console_win.h"
#include "host/files/file_system.h"
#include "host/cli/linux_signals_win.h"
#include "host/session/session.h"
#include "host/files/small_file.h"

namespace {

constexpr int kBarWidth = 40;

// The progress bar of a run. The module reports progress from its first worker,
// once a row, in the middle of its work, and a redraw on a console can take
// milliseconds (under wine, on a Unix terminal, each character is an update), so
// the report only stores the figures: a thread of the bar's own draws them, first
// once the run has lasted a moment (a quick run shows no bar), then at most ten
// times a second. The thread sleeps between runs and lives as long as the process.
class ProgressBar {
public:
    void Update(int32_t done, int32_t total) {
        done_.store(done, std::memory_order_relaxed);
        total_.store(total, std::memory_order_relaxed);
        if (running_.load(std::memory_order_acquire)) return;
        std::lock_guard<std::mutex> hold(lock_);
        if (running_.load(std::memory_order_relaxed)) return;
        if (!started_) {
            try {
                std::thread([this] { DrawerMain(); }).detach();
            } catch (...) {
                return;  // no bar: the run goes on without one
            }
            started_ = true;
        }
        begun_ = std::chrono::steady_clock::now();
        running_.store(true, std::memory_order_release);
        wake_.notify_all();
    }

    // Clears the bar if it was drawn; no draw comes after. Returns once the
    // drawing thread, if started, waits for the next run (after 50 ms at most), so
    // that the process may end: under wine, an end while a thread of it is still
    // being created may fail.
    void End() {
        std::unique_lock<std::mutex> hold(lock_);
        running_.store(false, std::memory_order_release);
        wake_.notify_all();
        if (started_) up_.wait_for(hold, std::chrono::milliseconds(50), [&] { return drawerUp_; });
        if (shownPercent_ < 0) return;
        char line[kBarWidth + 32];
        const int length = std::snprintf(line, sizeof line, "\r%*s\r", kBarWidth + 20, "");
        std::fwrite(line, 1, size_t(length), stderr);
        std::fflush(stderr);
        shownPercent_ = -1;
    }

private:
    static constexpr auto kFirstDraw = std::chrono::milliseconds(250);
    static constexpr auto kRedraw = std::chrono::milliseconds(100);

    void DrawerMain() {
        std::unique_lock<std::mutex> hold(lock_);
        drawerUp_ = true;
        up_.notify_all();
        for (;;) {
            wake_.wait(hold, [&] { return running_.load(std::memory_order_relaxed); });
            const auto first = begun_ + kFirstDraw;
            if (!wake_.wait_until(hold, first, [&] { return !running_.load(std::memory_order_relaxed); })) {
                while (running_.load(std::memory_order_relaxed)) {
                    Draw();
                    wake_.wait_for(hold, kRedraw, [&] { return !running_.load(std::memory_order_relaxed); });
                }
            }
        }
    }

    // Under lock_.
    void Draw() {
        const int32_t done = done_.load(std::memory_order_relaxed), total = total_.load(std::memory_order_relaxed);
        const int64_t clamped = done < 0 ? 0 : done > total ? total : done;
        const int percent = int(clamped * 100 / total);
        if (percent == shownPercent_) return;
        shownPercent_ = percent;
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

    std::atomic<int32_t> done_{0}, total_{1};
    std::atomic<bool> running_{false};  // between a run's first report and its End
    std::mutex lock_;                   // guards what follows, and stderr while drawing
    std::condition_variable wake_, up_;
    bool started_ = false;
    bool drawerUp_ = false;  // the drawing thread has come to its loop
    std::chrono::steady_clock::time_point begun_;
    int shownPercent_ = -1;  // -1: no bar on screen
};

ProgressBar& Bar() {
    static ProgressBar* const bar = new ProgressBar;  // never destroyed: its thread lives on
    return *bar;
}

// A dialog of this process waits for its user: it is closed as its Cancel would
// close it, so that a stop asked for while the settings dialog is open ends the
// run at once (the preview's next request would report it too). The dialog may
// be busy with its user in a loop of its own, which would take the close only
// once the user is done: a message box over it (the range warning) is answered
// as its own Cancel answers it, and a drag in the preview holding the mouse
// capture is told to end (the drag ends when its capture goes). A render in
// progress sees the stop in its next request for pixels.
bool IsDialogOfThisProcess(HWND window) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    char className[16] = {};
    return process == GetCurrentProcessId() && GetClassNameA(window, className, sizeof className) &&
           lstrcmpA(className, "#32770") == 0;
}

BOOL CALLBACK CloseMessageBox(HWND window, LPARAM) {
    // A dialog owned by another dialog of ours: the box in front of it.
    const HWND owner = GetWindow(window, GW_OWNER);
    if (IsDialogOfThisProcess(window) && owner && IsDialogOfThisProcess(owner))
        PostMessageA(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    return TRUE;
}

BOOL CALLBACK CloseDialog(HWND window, LPARAM) {
    if (!IsDialogOfThisProcess(window)) return TRUE;
    GUITHREADINFO thread{};
    thread.cbSize = sizeof thread;
    if (GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &thread) && thread.hwndCapture)
        SendNotifyMessageA(thread.hwndCapture, WM_CANCELMODE, 0, 0);
    PostMessageA(window, WM_CLOSE, 0, 0);
    return TRUE;
}

void CloseDialogs() {
    EnumWindows(CloseMessageBox, 0);
    EnumWindows(CloseDialog, 0);
}

// One press of Ctrl+C on a terminal reaches the program more than once: as the
// terminal's SIGINT to it and as the one wine's console passes on. Presses
// closer together than this are one.
constexpr ULONGLONG kSamePressMs = 250;

// What the `wavelle` wrapper noted in the file WAVELLE_STOP_NOTE names before
// passing a stop on: the number of the first signal other than Ctrl+C's it took
// (2 when none came), then the count of Ctrl+C presses it took. It passes every
// stop on as a SIGINT, the one stop signal wine takes as it should.
struct WrapperNote {
    int signal = 0;
    int presses = 0;
};

WrapperNote ReadWrapperNote() {
    const char* note = std::getenv("WAVELLE_STOP_NOTE");
    std::string text, error;
    bool tooLarge = false;
    WrapperNote noted;
    if (!note || !*note || !ReadSmallFile(note, 32, &text, &tooLarge, &error)) return noted;
    int signal = 0, presses = 0;
    if (std::sscanf(text.c_str(), "%d %d", &signal, &presses) < 1) return noted;
    if (signal > 0 && signal < 128) noted.signal = signal;
    if (presses > 0) noted.presses = presses;
    return noted;
}

bool UnderWrapper() {
    const char* note = std::getenv("WAVELLE_STOP_NOTE");
    return note && *note;
}

// Turns what reaches the program into stop requests, each press of Ctrl+C once.
// Under the wrapper the presses are those its note counts, whatever the delay of
// each one's SIGINT, and the terminal's own SIGINT to the program (the same
// press) adds none; run by itself, the program counts its Ctrl+C events, merging
// those of one press.
class StopTaker {
public:
    // `event`: a Ctrl+C event came (else the program is starting); `linuxSignal`:
    // the SIGTERM or SIGHUP behind it, if one came to the program itself.
    void Take(bool event, int linuxSignal) {
        std::lock_guard<std::mutex> hold(lock_);
        const WrapperNote note = ReadWrapperNote();
        const bool noteSignal = note.signal != 0 && note.signal != kStopSignalInterrupt;
        if (noteSignal && !signalTaken_) {
            signalTaken_ = true;
            RequestHostStop(note.signal);
        }
        // The wrapper passes its other signals on as SIGTERM, and notes which.
        if (linuxSignal != 0) RequestHostStop(noteSignal ? note.signal : linuxSignal);
        int presses = note.presses;
        if (!UnderWrapper() && event && linuxSignal == 0) {
            const ULONGLONG now = GetTickCount64();
            if (lastPress_ == 0 || now - lastPress_ >= kSamePressMs) {
                lastPress_ = now;
                ++ownPresses_;
            }
            presses = ownPresses_;
        }
        for (; counted_ < presses; ++counted_) RequestHostStop(kStopSignalInterrupt);
    }

private:
    std::mutex lock_;
    bool signalTaken_ = false;  // the note's signal was requested
    int ownPresses_ = 0;        // Ctrl+C events counted when run by itself
    ULONGLONG lastPress_ = 0;   // of the last one counted
    int counted_ = 0;           // presses requested
};

StopTaker& Stops() {
    static StopTaker* const taker = new StopTaker;  // never destroyed: handlers may run at the end
    return *taker;
}

// A stop that is due ends the program within this time even when its work cannot
// see it (blocked opening or reading a fifo, say): outputs are complete files
// renamed into place, so nothing is left half-written.
constexpr DWORD kStopGraceMs = 4000;

DWORD WINAPI EndAfterGrace(LPVOID) {
    Sleep(kStopGraceMs);
    Complain("stopped by " + HostStopCause() + ": the program did not come to a stop within " +
             std::to_string(kStopGraceMs / 1000) + " s (waiting on a stream?) and ends now; outputs named above "
             "as written are whole, no other output was written");
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), UINT(HostStopStatus()));
    return 0;
}

void EndAfterGraceOnce() {
    static std::atomic<bool> started{false};
    if (started.exchange(true)) return;
    const HANDLE thread = CreateThread(nullptr, 0, EndAfterGrace, nullptr, 0, nullptr);
    if (thread) CloseHandle(thread);
}

BOOL WINAPI OnConsoleControl(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    Stops().Take(true, TakeNotedLinuxSignal());
    CloseDialogs();
    if (HostStopRequested()) EndAfterGraceOnce();
    return TRUE;
}

bool StderrIsTerminal() {
    static const bool terminal = _isatty(_fileno(stderr)) != 0;
    return terminal;
}

}  // namespace

void InstallStopRequests() {
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
    InstallLinuxStopSignals();
}

void TakeStopNotedBeforeStart() {
    // First the mark that signals are taken now, then the note: a stop the
    // wrapper noted before it saw the mark is read here, and one it noted after
    // reaches the handlers as its signal.
    const char* note = std::getenv("WAVELLE_STOP_NOTE");
    if (!note || !*note) return;
    AppendToFile(std::string(note) + ".ready", std::string());
    Stops().Take(false, 0);
}

void MarkProgramFinished() {
    const char* note = std::getenv("WAVELLE_STOP_NOTE");
    if (note && *note) AppendToFile(std::string(note) + ".done", std::string());
}

void ShowConsoleProgress(int32_t done, int32_t total) {
    if (total <= 0 || !StderrIsTerminal()) return;
    Bar().Update(done, total);
}

void EndConsoleProgress() { Bar().End(); }

int32_t PhysicalMemoryLimit() {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status)) return 256 << 20;
    const DWORDLONG half = status.ullTotalPhys / 2;
    return half > DWORDLONG(INT32_MAX) ? INT32_MAX : int32_t(half);
}

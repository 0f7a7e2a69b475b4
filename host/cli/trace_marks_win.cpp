// Marks (trace_marks_win.h). A hook on the thread sees each mark as a loop takes
// it. A loop that takes messages first has the display's waiting input read into
// the queue, then a timer set: the system hands a timer over only once no input,
// posted message or paint is waiting, so the mark is written after all of them,
// once what they painted has gone to the display. A loop that only looks at the
// queue (and dispatches no timer) is seen coming round: its first look at a mark
// has the input read, its second writes the mark, with those still waiting for
// their timer. A test posts a mark again while it has no answer, so that such a
// loop sees one; a mark is written once, however often it comes.
#include "host/cli/trace_marks_win.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <vector>

#include "host/session/service_trace.h"

namespace {

constexpr UINT_PTR kMarkTimer = 1;
constexpr size_t kWrittenKept = 64;

UINT markMessage = 0;
HWND marksWindow = nullptr;
HHOOK hook = nullptr;
std::vector<WPARAM> armed;    // taken from the queue, written at the timer
std::deque<WPARAM> written;   // the last ones written, whose copies are ignored
WPARAM looked = 0;            // the mark a loop has looked at once, without taking it
bool removing = false;        // the hook's own taking of a mark, not to be seen again

bool Known(WPARAM n) {
    return std::find(armed.begin(), armed.end(), n) != armed.end() ||
           std::find(written.begin(), written.end(), n) != written.end();
}

void WriteMark(WPARAM n) {
    char line[48];
    std::snprintf(line, sizeof line, "mark %lu %lu", static_cast<unsigned long>(n),
                  static_cast<unsigned long>(GetCurrentProcessId()));
    TraceLine(line);
    written.push_back(n);
    if (written.size() > kWrittenKept) written.pop_front();
}

void WriteArmed() {
    const std::vector<WPARAM> due = std::move(armed);
    armed.clear();
    for (WPARAM n : due) WriteMark(n);
}

// The display's input that has come is put into the queue. Under wine a thread
// reads it from the X server only when it waits, which a busy thread does not.
void TakeInDisplayInput() { MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_ALLINPUT); }

LRESULT CALLBACK MarksWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_TIMER && wparam == kMarkTimer) {
        KillTimer(window, kMarkTimer);
        // What was painted reaches the display before the test looks at it.
        GdiFlush();
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, 0);
        WriteArmed();
        return 0;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

// A look without taking: the loop has come round since its first look at `n`.
void Looked(WPARAM n) {
    if (n != looked) {
        TakeInDisplayInput();
        looked = n;
        return;
    }
    looked = 0;
    WriteArmed();
    if (!Known(n)) WriteMark(n);
    // Taken from the queue, where it would hide the next one.
    removing = true;
    MSG taken;
    while (PeekMessageA(&taken, marksWindow, markMessage, markMessage, PM_REMOVE | PM_NOYIELD)) {
    }
    removing = false;
}

LRESULT CALLBACK OnGetMessage(int code, WPARAM removal, LPARAM lparam) {
    MSG* message = reinterpret_cast<MSG*>(lparam);
    if (code == HC_ACTION && !removing && message && message->hwnd == marksWindow &&
        message->message == markMessage) {
        const WPARAM n = message->wParam;
        if (!(removal & PM_REMOVE)) {
            Looked(n);
        } else {
            if (!Known(n)) {
                TakeInDisplayInput();
                armed.push_back(n);
                SetTimer(marksWindow, kMarkTimer, USER_TIMER_MINIMUM, nullptr);
            }
            message->message = WM_NULL;
        }
    }
    return CallNextHookEx(hook, code, removal, lparam);
}

}  // namespace

bool TraceMarksOnThisThread() {
    const char* trace = std::getenv("WAVELLE_SERVICE_TRACE");
    if (!trace || !*trace || marksWindow) return marksWindow != nullptr;
    const HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = MarksWindowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = kTraceMarksClass;
    RegisterClassA(&windowClass);
    markMessage = RegisterWindowMessageA(kTraceMarkMessage);
    marksWindow = CreateWindowExA(0, kTraceMarksClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
    if (!marksWindow || !markMessage) return false;
    hook = SetWindowsHookExA(WH_GETMESSAGE, OnGetMessage, nullptr, GetCurrentThreadId());
    return hook != nullptr;
}

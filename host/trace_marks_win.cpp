// Marks (trace_marks_win.h). A hook on the thread sees each mark as a loop takes
// it. A loop that takes messages first has the display's waiting input read into
// the queue, then a timer set: the system hands a timer over only once no input,
// posted message or paint is waiting, so the mark is written after all of them,
// once what they painted has gone to the display. A loop that only looks at the
// queue is seen coming round: its first look has the input read, its second
// writes the mark.
#include "host/trace_marks_win.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "host/service_trace.h"

namespace {

constexpr UINT_PTR kMarkTimer = 1;

UINT markMessage = 0;
HWND marksWindow = nullptr;
HHOOK hook = nullptr;
std::vector<WPARAM> armed;  // taken from the queue, written at the timer
WPARAM looked = 0;          // the mark a loop has looked at once, without taking it
bool removing = false;      // the hook's own taking of a mark, not to be seen again

void WriteMark(WPARAM n) {
    char line[32];
    std::snprintf(line, sizeof line, "mark %lu", static_cast<unsigned long>(n));
    TraceLine(line);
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
        for (WPARAM n : armed) WriteMark(n);
        armed.clear();
        return 0;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

LRESULT CALLBACK OnGetMessage(int code, WPARAM removal, LPARAM lparam) {
    MSG* message = reinterpret_cast<MSG*>(lparam);
    if (code == HC_ACTION && !removing && message && message->hwnd == marksWindow &&
        message->message == markMessage) {
        const WPARAM n = message->wParam;
        if (removal & PM_REMOVE) {
            TakeInDisplayInput();
            armed.push_back(n);
            SetTimer(marksWindow, kMarkTimer, USER_TIMER_MINIMUM, nullptr);
            message->message = WM_NULL;
        } else if (n != looked) {
            TakeInDisplayInput();
            looked = n;
        } else {
            // The loop has come round since the input was read: the mark is written
            // and taken from the queue, where it would hide the next one.
            WriteMark(n);
            looked = 0;
            removing = true;
            MSG taken;
            PeekMessageA(&taken, marksWindow, markMessage, markMessage, PM_REMOVE | PM_NOYIELD);
            removing = false;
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

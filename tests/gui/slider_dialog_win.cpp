// A dialog with two sliders (the settings dialog's, by their ids) that logs every
// notification they send, for the GUI tests. It is driven from outside: real
// input through the X server, and these posted messages for what the settings
// dialog would do itself:
//
//   kSetPosition  wParam control id, lParam position   SetSliderPos(..., redraw 1)
//   kSetPositionLater  the same with redraw 0
//   kSetRange     wParam control id, lParam MAKELPARAM(min, max) (signed 16-bit)
//   kEnable       wParam control id, lParam 0 or 1     EnableWindow
//   kFocus        wParam control id                    SetFocus
//
// Usage: slider-dialog.exe [--twice] [--owner X,Y,W,H]
// stdout, one line each, flushed at once:
//   registered 0xC0xx             RegisterSlider succeeded with that message
//   rect ID L T R B               GetDlgItemRect of each slider at set-up
//   notify ID POSITION 0xCODE     a notification (position signed)
//   done 0xMESSAGE                one of the commands above has been carried out
//                                 and the dialog painted
//   closed                        the dialog ended
// --twice: after the first dialog closes, UnRegisterSlider, RegisterSlider again
// and a second dialog, as a host does with two runs.
// --owner: the dialog is owned by a visible window "Owner" with that screen
// rectangle (CentreDialog centres on it); otherwise it has no owner.
// It answers the test's marks (host/cli/trace_marks_win.h) in WAVELLE_SERVICE_TRACE.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "boundary/support_dialog_win.h"
#include "host/cli/trace_marks_win.h"
#include "resources/resource_ids.h"

namespace {

constexpr UINT kSetPosition = WM_APP + 1;
constexpr UINT kSetPositionLater = WM_APP + 2;
constexpr UINT kSetRange = WM_APP + 3;
constexpr UINT kEnable = WM_APP + 4;
constexpr UINT kFocus = WM_APP + 5;

uint32_t sliderMessage = 0;
HWND owner = nullptr;

// One line of the log, at once: the test reads it while the dialog runs.
template <typename... Values>
void Line(const char* format, Values... values) {
    std::printf(format, values...);
    std::fflush(stdout);
}

INT_PTR OnInitDialog(HWND dialog) {
    CentreDialog(dialog);
    SetSliderRange(GetDlgItem(dialog, IDC_AMOUNT_SLIDER), -100, 100);
    SetSliderPos(GetDlgItem(dialog, IDC_AMOUNT_SLIDER), 10, 0);
    SetSliderRange(GetDlgItem(dialog, IDC_RIDGES_SLIDER), 1, 20);
    SetSliderPos(GetDlgItem(dialog, IDC_RIDGES_SLIDER), 5, 1);
    for (int id : {IDC_AMOUNT_SLIDER, IDC_RIDGES_SLIDER}) {
        RECT r;
        GetDlgItemRect(dialog, id, &r);
        Line("rect %d %ld %ld %ld %ld\n", id, r.left, r.top, r.right, r.bottom);
    }
    return TRUE;
}

// One of the test's commands; then the dialog is painted at once and "done" is
// logged, so the test knows the screen shows the command's effect.
INT_PTR OnTestCommand(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    HWND control = GetDlgItem(dialog, int(wparam));
    switch (message) {
    case kSetPosition: SetSliderPos(control, int32_t(lparam), 1); break;
    case kSetPositionLater: SetSliderPos(control, int32_t(lparam), 0); break;
    case kSetRange: SetSliderRange(control, int16_t(LOWORD(lparam)), int16_t(HIWORD(lparam))); break;
    case kEnable: EnableWindow(control, lparam != 0); break;
    case kFocus: SetFocus(control); break;
    }
    RedrawWindow(dialog, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    GdiFlush();
    Line("done 0x%X\n", message);
    return TRUE;
}

INT_PTR CALLBACK TestDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    if (sliderMessage && message == sliderMessage) {
        Line("notify %u %d 0x%X\n", unsigned(LOWORD(wparam)), int(int16_t(LOWORD(lparam))), unsigned(HIWORD(lparam)));
        return TRUE;
    }
    if (message >= kSetPosition && message <= kFocus) return OnTestCommand(dialog, message, wparam, lparam);
    switch (message) {
    case WM_INITDIALOG: return OnInitDialog(dialog);
    case WM_COMMAND:
        if (LOWORD(wparam) == IDCANCEL) EndDialog(dialog, 0);
        return TRUE;
    default: return FALSE;
    }
}

bool ShowOnce(HINSTANCE instance) {
    if (!RegisterSlider(instance, &sliderMessage)) {
        Line("RegisterSlider failed\n");
        return false;
    }
    Line("registered 0x%X\n", unsigned(sliderMessage));
    const INT_PTR result = DialogBoxParamA(instance, MAKEINTRESOURCEA(100), owner, TestDlgProc, 0);
    UnRegisterSlider(instance);
    if (result == -1) {
        Line("the dialog did not open (error %lu)\n", GetLastError());
        return false;
    }
    Line("closed\n");
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    TraceMarksOnThisThread();  // the test waits on marks
    bool twice = false;
    HINSTANCE instance = GetModuleHandleA(nullptr);
    for (int i = 1; i < argc; ++i) {
        int x, y, w, h;
        if (std::strcmp(argv[i], "--twice") == 0) twice = true;
        else if (std::strcmp(argv[i], "--owner") == 0 && i + 1 < argc &&
                 std::sscanf(argv[++i], "%d,%d,%d,%d", &x, &y, &w, &h) == 4)
            owner = CreateWindowExA(0, "STATIC", "Owner", WS_POPUP | WS_VISIBLE | WS_BORDER, x, y, w, h,
                                    nullptr, nullptr, instance, nullptr);
    }
    if (!ShowOnce(instance)) return 1;
    if (twice && !ShowOnce(instance)) return 1;
    return 0;
}

// Small window operations of the dialogs: centring, a control's place, yielding.
#include <windows.h>

#include <algorithm>

#include "boundary/support_dialog_win.h"

namespace {

// The work area of the monitor nearest to `rect` (the whole primary work area
// when the system has no monitor to name).
RECT WorkAreaNear(const RECT& rect) {
    RECT area{};
    MONITORINFO info{};
    info.cbSize = sizeof info;
    HMONITOR monitor = MonitorFromRect(&rect, MONITOR_DEFAULTTOPRIMARY);
    if (monitor && GetMonitorInfoA(monitor, &info)) return info.rcWork;
    if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0))
        area = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    return area;
}

// `start` moved so that a box of `size` lies inside [low, high); a box larger than
// the span starts at `low`, so its title and top-left controls stay reachable.
LONG Inside(LONG start, LONG size, LONG low, LONG high) {
    return std::max(low, std::min(start, high - size));
}

}  // namespace

extern "C" {

void CentreDialog(HWND dialog) {
    RECT box;
    if (!dialog || !GetWindowRect(dialog, &box)) return;
    const LONG width = box.right - box.left, height = box.bottom - box.top;
    HWND owner = GetWindow(dialog, GW_OWNER);
    RECT around;
    if (owner && IsWindowVisible(owner) && !IsIconic(owner) && GetWindowRect(owner, &around)) {
        // centred on the owner, then kept on the owner's screen
    } else {
        around = WorkAreaNear(box);
    }
    LONG left = around.left + ((around.right - around.left) - width) / 2;
    LONG top = around.top + ((around.bottom - around.top) - height) / 2;
    const RECT placed{left, top, left + width, top + height};
    const RECT area = WorkAreaNear(placed);
    left = Inside(left, width, area.left, area.right);
    top = Inside(top, height, area.top, area.bottom);
    SetWindowPos(dialog, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void GetDlgItemRect(HWND dialog, int32_t id, RECT* rect) {
    if (!rect) return;
    SetRectEmpty(rect);
    HWND control = dialog ? GetDlgItem(dialog, id) : nullptr;
    if (!control || !GetWindowRect(control, rect)) {
        SetRectEmpty(rect);
        return;
    }
    MapWindowPoints(HWND_DESKTOP, dialog, reinterpret_cast<POINT*>(rect), 2);
}

// Hands the rest of the time slice to other threads and sends the drawing made so
// far to the display. It neither peeks at nor dispatches any message, so the
// calling dialog's procedure is not re-entered (a PeekMessage would deliver
// messages sent from other threads, to the dialog too).
void DoYield(int32_t) {
    GdiFlush();
    SwitchToThread();
}

}  // extern "C"

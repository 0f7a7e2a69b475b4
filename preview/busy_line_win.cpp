// Drawing the busy line under the dialog's zoom label.
#include "engine/engine.h"
#include "preview/preview_win.h"

namespace {

HWND zoomLabel = nullptr;  // the dialog's zoom label, from its layout on

void DrawBusyLineShown(bool black) { DrawBusyLine(black ? RGB(0, 0, 0) : GetSysColor(COLOR_BTNFACE)); }

}  // namespace

void AttachBusyLine(HWND label) {
    zoomLabel = label;
    busyLineDrawer = DrawBusyLineShown;
    busyIndicatorToggle = ToggleBusyIndicator;  // worker 0's blink while the preview is computed
}

void DrawBusyLine(COLORREF colour) {
    if (!zoomLabel) return;
    const HPEN pen = CreatePen(PS_SOLID, 0, colour);
    RECT client{};
    GetClientRect(zoomLabel, &client);
    const HDC dc = GetDC(zoomLabel);
    const HGDIOBJ previous = SelectObject(dc, pen);
    MoveToEx(dc, client.left + 7, client.bottom - 2, nullptr);
    LineTo(dc, client.right - 7, client.bottom - 2);
    SelectObject(dc, previous);
    DeleteObject(pen);
    ReleaseDC(zoomLabel, dc);
}

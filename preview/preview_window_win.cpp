// The "Preview" window class's procedure: painting brings the preview up to date,
// the hand cursor and a press start the drag.
#include "preview/preview_win.h"

namespace {

// The cursors are the system's arrow and the module's hand; loaded cursors are
// shared, so loading them again costs nothing and holds nothing.
HCURSOR ArrowCursor() { return LoadCursorA(nullptr, IDC_ARROW); }
HCURSOR HandCursor() { return LoadCursorA(static_cast<HINSTANCE>(moduleInstance), "HAND"); }

LRESULT OnPreviewPaint(HWND window) {
    // While an interrupted render waits for the timer, a paint starts nothing new.
    if (!previewState.renderInterrupted) UpdatePreview(GetParent(window));
    ValidateRect(window, nullptr);
    SetCursor(ArrowCursor());
    ToggleBusyIndicator(true);
    return 0;
}

LRESULT OnPreviewSetCursor(HWND window, WPARAM wparam, LPARAM lparam) {
    if (previewState.previewOn) SetCursor(HandCursor());
    return DefWindowProcA(window, WM_SETCURSOR, wparam, lparam);
}

LRESULT OnPreviewButtonDown(HWND window, WPARAM wparam, LPARAM lparam) {
    if (previewState.previewOn) DragPreview(window, lparam);  // returns once the button is released
    return DefWindowProcA(window, WM_LBUTTONDOWN, wparam, lparam);
}

}  // namespace

extern "C" LRESULT CALLBACK PreviewWndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_PAINT: return OnPreviewPaint(window);
    case WM_SETCURSOR: return OnPreviewSetCursor(window, wparam, lparam);
    case WM_LBUTTONDOWN: return OnPreviewButtonDown(window, wparam, lparam);
    default: return DefWindowProcA(window, message, wparam, lparam);
    }
}

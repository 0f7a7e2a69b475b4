// The "Preview" window class's procedure: painting brings the preview up to date,
// the hand cursor and a press start the drag.
#include "dialog/dialog_state_win.h"
#include "preview/preview_win.h"

namespace {

LRESULT OnPreviewPaint(HWND window) {
    // While an interrupted render waits for the timer, a paint starts nothing new.
    if (!previewState.renderInterrupted) UpdatePreview(GetParent(window));
    ValidateRect(window, nullptr);
    SetCursor(dialogState.arrowCursor);
    ToggleBusyIndicator(true);
    return 0;
}

LRESULT OnPreviewSetCursor(HWND window, WPARAM wparam, LPARAM lparam) {
    if (previewState.previewOn) SetCursor(dialogState.handCursor);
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

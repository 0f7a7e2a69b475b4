// Dragging the preview: while the physical primary button stays down the view
// follows the pointer, each move shown at once unfiltered; the filtered render
// runs on the paint that follows the release.
#include "dialog/dialog_state_win.h"
#include "preview/preview_win.h"

namespace {

// The button the press came from (the key state reads the physical buttons).
int WatchedButton() {
    return DragButton(GetSystemMetrics(SM_SWAPBUTTON) != 0, IsKeyDown(VK_LBUTTON), IsKeyDown(VK_RBUTTON));
}

POINT CursorInClient(HWND window) {
    POINT point{};
    GetCursorPos(&point);
    ScreenToClient(window, &point);
    return point;
}

}  // namespace

bool IsKeyDown(int virtualKey) { return (GetAsyncKeyState(virtualKey) & 0x8000) != 0; }

void DragPreview(HWND preview) {
    PreviewState& p = previewState;
    if (!p.previewOn) return;
    if (WholeImageInView()) {
        if (p.previewDirty) InvalidateRect(preview, nullptr, TRUE);
        return;
    }
    const int button = WatchedButton();
    SetCapture(preview);
    const POINT start = CursorInClient(preview);
    const DragStart drag = StartDrag(start.x, start.y);
    POINT last{};
    bool first = true;
    const HWND dialog = GetParent(preview);
    const HCURSOR hand = dialogState.handCursor;
    do {
        SetCursor(hand);
        const POINT now = CursorInClient(preview);
        if (first || now.x != last.x || now.y != last.y) {
            first = false;
            last = now;
            PlaceDraggedView(drag, now.x, now.y);
            UpdatePreview(dialog);
        }
        // Lets the window system take in the pointer's and the buttons' news
        // without taking any message from the queue.
        MSG message;
        PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE | PM_NOYIELD);
    } while (IsKeyDown(button));
    p.previewDirty = true;
    p.dragging = false;
    InvalidateRect(preview, nullptr, TRUE);
    ReleaseCapture();
}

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

POINT PointOf(LPARAM lparam) { return POINT{int16_t(LOWORD(lparam)), int16_t(HIWORD(lparam))}; }

// Where the drag ended: the release waiting in the queue (the press's own
// button, so a left-button release whatever the buttons' swap; the preview holds
// the capture, so it is the preview's, in its client coordinates), else the
// pointer now. The key state tells of a release as soon as it happened, before
// its message is taken.
POINT ReleasePoint(HWND preview) {
    MSG message;
    if (PeekMessageA(&message, preview, WM_LBUTTONUP, WM_LBUTTONUP, PM_NOREMOVE | PM_NOYIELD))
        return PointOf(message.lParam);
    return CursorInClient(preview);
}

}  // namespace

bool IsKeyDown(int virtualKey) { return (GetAsyncKeyState(virtualKey) & 0x8000) != 0; }

void DragPreview(HWND preview, LPARAM press) {
    PreviewState& p = previewState;
    if (!p.previewOn) return;
    if (WholeImageInView()) {
        if (p.previewDirty) InvalidateRect(preview, nullptr, TRUE);
        return;
    }
    const int button = WatchedButton();
    SetCapture(preview);
    // From where the press was made: the pointer may be far from there by the time
    // the press is taken (a quick drag, or one that a render kept waiting).
    const POINT start = PointOf(press);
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
        // A lost capture ends the drag too: the window system took the pointer
        // elsewhere (WM_CANCELMODE, another window's capture).
    } while (IsKeyDown(button) && GetCapture() == preview);
    // The moves between the last look and the release count too.
    const POINT end = ReleasePoint(preview);
    if (end.x != last.x || end.y != last.y) PlaceDraggedView(drag, end.x, end.y);
    p.previewDirty = true;
    p.dragging = false;
    InvalidateRect(preview, nullptr, TRUE);
    ReleaseCapture();
}

// The view of a drag: the image follows the pointer, so a move of d screen pixels
// moves the view the other way by d x zoomOut / zoomIn image pixels.
#include "preview/preview_state.h"

bool WholeImageInView() {
    const PreviewState& p = previewState;
    return p.zoomIn == 1 && p.zoomOut == p.maxZoomOut;
}

void PlaceDraggedView(const DragStart& start, int32_t x, int32_t y) {
    PreviewState& p = previewState;
    const ImageRect& view = p.viewRect;
    // Products first, then quotients truncated toward zero.
    const int32_t centreX = start.centreX + (start.x - x) * p.zoomOut / p.zoomIn;
    const int32_t centreY = start.centreY + (start.y - y) * p.zoomOut / p.zoomIn;
    PlaceViewRect(centreX, centreY, Width(view), Height(view), &p.viewRect);
    SetProxySize(p.zoomOut > 1 ? ProxyMode::Reduced : ProxyMode::Magnified);
    p.dragging = true;
    p.previewDirty = true;
}

DragStart StartDrag(int32_t x, int32_t y) {
    const ImageRect& view = previewState.viewRect;
    return DragStart{x, y, (view.left + view.right) / 2, (view.top + view.bottom) / 2};
}

int DragButton(bool swapped, bool leftDown, bool rightDown) {
    constexpr int kLeft = 1, kRight = 2;  // virtual keys of the buttons
    const int primary = swapped ? kRight : kLeft;
    const bool primaryDown = swapped ? rightDown : leftDown;
    const bool otherDown = swapped ? leftDown : rightDown;
    return !primaryDown && otherDown ? kLeft + kRight - primary : primary;
}

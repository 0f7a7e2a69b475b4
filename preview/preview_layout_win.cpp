// The preview's layout as the dialog opens, and the window-coordinate conversion
// the frame needs.
#include "preview/preview_win.h"

void MeasurePreviewArea(HWND preview) {
    RECT window{};
    GetWindowRect(preview, &window);
    // The control's 1-pixel frame is not part of the area.
    previewState.areaWidth = int16_t(window.right - window.left - 2);
    previewState.areaHeight = int16_t(window.bottom - window.top - 2);
}

void InitPreviewLayout(HWND dialog) {
    PreviewState& p = previewState;
    MeasurePreviewArea(GetDlgItem(dialog, IDC_PREVIEW));
    p.proxyWidth = p.areaWidth;
    p.proxyHeight = p.areaHeight;
    p.needsSetup = p.setupOK = p.previewDirty = true;
    p.dragging = false;
    p.zoomIn = p.zoomOut = 1;
    // The last dialog freed its buffers as it ended; nothing is freed here.
    p.proxyImage = p.spareImage = p.proxyTransparency = p.spareTransparency = nullptr;
    p.proxyLayerMasks = p.spareLayerMasks = p.proxyInvertedMasks = p.spareInvertedMasks = nullptr;
    p.displayPlanes = CountDisplayPlanes();
    AttachBusyLine(GetDlgItem(dialog, IDC_ZOOM_LABEL));
}

void MapRectBetweenWindows(RECT* rect, HWND from, HWND to) {
    POINT corners[2] = {{rect->left, rect->top}, {rect->right, rect->bottom}};
    for (POINT& corner : corners) {
        if (from) ClientToScreen(from, &corner);
        if (to) ScreenToClient(to, &corner);
    }
    *rect = RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}

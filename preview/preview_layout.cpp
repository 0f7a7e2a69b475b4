// The preview's geometry and buffers: the zoom limits, the placement of the view
// in the image, the proxy size it gives, and the buffers sized once per dialog for
// the largest proxy any zoom can need (the area plus the magnification margin).
#include <algorithm>

#include "preview/preview_state.h"

namespace {

// An array of `count` null plane pointers, then a plane for each entry in turn; at
// the first failure the array stays with the planes allocated so far (freed by
// FreePreviewBuffers) and `ok` is cleared.
void AllocatePlaneArray(uint8_t*** array, int32_t count, int32_t planeBytes, uint8_t* ok) {
    *array = static_cast<uint8_t**>(AllocPointer(count * int32_t(sizeof(uint8_t*))));
    if (!*array) {
        *ok = false;
        return;
    }
    std::fill_n(*array, count, nullptr);
    for (int32_t k = 0; k < count; ++k) {
        (*array)[k] = static_cast<uint8_t*>(AllocPointer(planeBytes));
        if (!(*array)[k]) {
            *ok = false;
            return;
        }
    }
}

void FreePlane(uint8_t** plane) {
    FreePointer(*plane);
    *plane = nullptr;
}

void FreePlaneArray(uint8_t*** array, int32_t count) {
    if (!*array) return;
    for (int32_t k = 0; k < count; ++k) FreePlane(&(*array)[k]);
    FreePointer(*array);
    *array = nullptr;
}

}  // namespace

void SetZoomLimits() {
    PreviewState& p = previewState;
    const FilterParamBlock* block = FilterBlock(currentGlobals);
    p.maxZoomIn = kMaxZoomIn;
    // A control too small to hold an area counts as one pixel, not a division by zero.
    const int32_t rowsPerArea = block->imageRows / std::max<int32_t>(p.areaHeight, 1);
    const int32_t colsPerArea = block->imageCols / std::max<int32_t>(p.areaWidth, 1);
    p.maxZoomOut = 1 + std::max(rowsPerArea, colsPerArea);
}

void PlaceViewRect(int32_t x, int32_t y, int32_t width, int32_t height, ImageRect* rect) {
    const FilterParamBlock* block = FilterBlock(currentGlobals);
    const int32_t rows = block->imageRows, cols = block->imageCols;
    const int32_t zoomOut = std::max<int32_t>(previewState.zoomOut, 1);
    ImageRect r;
    r.top = std::max(y - height / 2, 0);
    r.left = std::max(x - width / 2, 0);
    r.bottom = std::min(y + height / 2, rows);
    r.right = std::min(x + width / 2, cols);
    // At an edge of the image the view moves inward rather than shrinking.
    if (Height(r) < height) {
        if (r.bottom < rows)
            r.bottom = std::min(r.top + height, rows);
        else if (r.top > 0)
            r.top = std::max(r.bottom - height, 0);
    }
    if (Width(r) < width) {
        if (r.right < cols)
            r.right = std::min(r.left + width, cols);
        else if (r.left > 0)
            r.left = std::max(r.right - width, 0);
    }
    // Every proxy pixel of a reduced view stands for a whole zoomOut x zoomOut block.
    if (Width(r) % zoomOut != 0) r.right = r.left + Width(r) / zoomOut * zoomOut;
    if (Height(r) % zoomOut != 0) r.bottom = r.top + Height(r) / zoomOut * zoomOut;
    *rect = r;
}

void SetProxySize(ProxyMode mode) {
    PreviewState& p = previewState;
    p.prevRowBytes = p.proxyRowBytes;
    const ImageRect& view = p.viewRect;
    if (mode == ProxyMode::Magnified) {
        p.proxyWidth = int16_t(Width(view) * p.zoomIn);
        p.proxyHeight = int16_t(Height(view) * p.zoomIn);
    } else {
        p.proxyWidth = int16_t(Width(view) / p.zoomOut);
        p.proxyHeight = int16_t(Height(view) / p.zoomOut);
    }
    p.proxyRowBytes = int16_t(p.proxyWidth * p.displayPlanes);
}

void ResetPreviewView() {
    PreviewState& p = previewState;
    p.previewDirty = true;
    p.zoomIn = p.zoomOut = 1;
    p.dragging = false;
}

bool AllocatePreviewBuffers() {
    PreviewState& p = previewState;
    const FilterParamBlock* block = FilterBlock(currentGlobals);
    // An area or a pixel of no size (a damaged template or host block) has nothing
    // to show: as if the main buffer could not be had.
    if (p.areaWidth < 1 || p.areaHeight < 1 || p.displayPlanes < 1) {
        p.previewOn = p.setupOK = false;
        return false;
    }
    p.bufferRowBytes = int16_t((p.areaWidth + kMaxZoomIn) * p.displayPlanes);
    p.bufferBytes = (p.areaHeight + kMaxZoomIn) * p.bufferRowBytes;
    p.planeBytes = p.bufferBytes / p.displayPlanes;

    p.proxyImage = static_cast<uint8_t*>(AllocPointer(p.bufferBytes));
    if (!p.proxyImage) {
        p.previewOn = p.setupOK = false;
        return false;
    }
    p.spareImage = static_cast<uint8_t*>(AllocPointer(p.bufferBytes));
    if (!p.spareImage) p.spareImageOK = false;

    if (!LayerExtrasInPlay(block)) return true;
    if (block->inputTransparencyPlanes != 0) {
        p.proxyTransparency = static_cast<uint8_t*>(AllocPointer(p.planeBytes));
        if (!p.proxyTransparency) p.transparencyOK = false;
        p.spareTransparency = static_cast<uint8_t*>(AllocPointer(p.planeBytes));
        if (!p.spareTransparency) p.spareTransparencyOK = false;
    }
    if (block->inputLayerMasks > 0) {
        AllocatePlaneArray(&p.proxyLayerMasks, block->inputLayerMasks, p.planeBytes, &p.layerMasksOK);
        AllocatePlaneArray(&p.spareLayerMasks, block->inputLayerMasks, p.planeBytes,
                           &p.spareLayerMasksOK);
    }
    if (block->inputInvertedMasks > 0) {
        AllocatePlaneArray(&p.proxyInvertedMasks, block->inputInvertedMasks, p.planeBytes,
                           &p.invertedMasksOK);
        AllocatePlaneArray(&p.spareInvertedMasks, block->inputInvertedMasks, p.planeBytes,
                           &p.spareInvertedMasksOK);
    }
    return true;
}

void PlaceFirstView() {
    PreviewState& p = previewState;
    const HostRect& filter = FilterBlock(currentGlobals)->filterRect;
    SetZoomLimits();
    PlaceViewRect((filter.left + filter.right) / 2, (filter.top + filter.bottom) / 2, p.areaWidth,
                  p.areaHeight, &p.viewRect);
    SetProxySize(ProxyMode::Reduced);
    p.shownZoomIn = p.zoomIn;
    p.shownWidth = p.proxyWidth;
    p.shownHeight = p.proxyHeight;
    p.needsSetup = false;
}

void FreePreviewBuffers() {
    PreviewState& p = previewState;
    const FilterParamBlock* block = currentGlobals ? FilterBlock(currentGlobals) : nullptr;
    const int32_t layerMasks = block ? std::max<int32_t>(block->inputLayerMasks, 0) : 0;
    const int32_t invertedMasks = block ? std::max<int32_t>(block->inputInvertedMasks, 0) : 0;
    FreePlane(&p.proxyImage);
    FreePlane(&p.spareImage);
    FreePlane(&p.proxyTransparency);
    FreePlane(&p.spareTransparency);
    FreePlaneArray(&p.proxyLayerMasks, layerMasks);
    FreePlaneArray(&p.spareLayerMasks, layerMasks);
    FreePlaneArray(&p.proxyInvertedMasks, invertedMasks);
    FreePlaneArray(&p.spareInvertedMasks, invertedMasks);
}

// Zooming the preview one step in or out, and the one-step zoom in made from the
// image already on screen. The window side (label, buttons, focus) applies what
// these steps report; everything here works on previewState alone.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "preview/preview_state.h"

namespace {

// The view of the new zoom, centred where the old one was, and the proxy it gives.
void PlaceZoomedView(ProxyMode mode) {
    PreviewState& p = previewState;
    const ImageRect& view = p.viewRect;
    int32_t width = 0, height = 0;
    ZoomedViewSize(mode, &width, &height);
    PlaceViewRect((view.left + view.right) / 2, (view.top + view.bottom) / 2, width, height,
                  &p.viewRect);
    SetProxySize(mode);
}

// Writes `pixel` (`bytes` bytes) `count` times side by side at `out`.
void RepeatPixel(uint8_t* out, const uint8_t* pixel, int32_t bytes, int32_t count) {
    for (int32_t k = 0; k < count; ++k, out += bytes) std::memcpy(out, pixel, size_t(bytes));
}

// One plane (or the image) of the shown proxy, magnified by n / m around the
// same point: every m-th source pixel becomes a block of n x n. `source` is the
// first shown pixel of the new view; rows lie `sourceStride` and `outStride` bytes
// apart; a pixel has `bytes` bytes.
void ReplicateShown(const uint8_t* source, int32_t sourceStride, uint8_t* out, int32_t outStride,
                    int32_t bytes, int32_t width, int32_t height, int32_t m, int32_t n) {
    for (int32_t y = 0; y < height; y += n, source += m * sourceStride) {
        uint8_t* row = out + y * outStride;
        const uint8_t* pixel = source;
        for (int32_t x = 0; x < width; x += n, pixel += m * bytes)
            RepeatPixel(row + x * bytes, pixel, bytes, n);
        for (int32_t k = 1; k < n && y + k < height; ++k)
            std::memcpy(out + (y + k) * outStride, row, size_t(width) * size_t(bytes));
    }
}

// A plane of the proxy through its spare copy, offset as the image.
bool ReplicatePlane(uint8_t* plane, uint8_t* spare, int32_t offX, int32_t offY, int32_t m, int32_t n) {
    const PreviewState& p = previewState;
    if (!spare) return false;
    std::memcpy(spare, plane, size_t(p.planeBytes));
    const int32_t shownStride = p.prevRowBytes / p.displayPlanes;
    ReplicateShown(spare + offY * shownStride + offX, shownStride, plane, p.proxyWidth, 1,
                   p.proxyWidth, p.proxyHeight, m, n);
    return true;
}

bool ReplicatePlaneArray(uint8_t** planes, uint8_t** spares, int32_t count, int32_t offX,
                         int32_t offY, int32_t m, int32_t n) {
    if (!planes) return true;
    if (!spares) return false;
    for (int32_t k = 0; k < count; ++k) {
        if (!planes[k] || !spares[k]) return false;
        ReplicatePlane(planes[k], spares[k], offX, offY, m, n);
    }
    return true;
}

}  // namespace

int32_t ZoomPercent(int32_t zoomIn, int32_t zoomOut) { return zoomIn * 100 / zoomOut; }

void FormatZoomLabel(char* text, size_t size) {
    std::snprintf(text, size, "%d%%", int(ZoomPercent(previewState.zoomIn, previewState.zoomOut)));
}

void ZoomedViewSize(ProxyMode mode, int32_t* width, int32_t* height) {
    const PreviewState& p = previewState;
    const FilterParamBlock* block = FilterBlock(currentGlobals);
    if (mode == ProxyMode::Magnified) {
        // One image pixel more than fits, so that the proxy covers the whole area.
        *width = p.areaWidth / p.zoomIn + 1;
        *height = p.areaHeight / p.zoomIn + 1;
    } else {
        *width = std::min<int32_t>(p.areaWidth * p.zoomOut, block->imageCols);
        *height = std::min<int32_t>(p.areaHeight * p.zoomOut, block->imageRows);
    }
}

ZoomControls StepZoomIn() {
    PreviewState& p = previewState;
    ZoomControls controls{};
    if (!p.previewOn) return controls;
    // The shown image can be enlarged only while it is up to date.
    const bool shownIsCurrent = !p.previewDirty;
    const ImageRect shownView = p.viewRect;
    ProxyMode mode = ProxyMode::Reduced;
    if (p.zoomOut > 1) {
        --p.zoomOut;
    } else {
        mode = ProxyMode::Magnified;
        if (p.zoomIn >= p.maxZoomIn) {
            controls.disable = ZoomButton::In;
            controls.focus = ZoomButton::Out;
            return controls;
        }
        ++p.zoomIn;
        if (p.zoomIn == p.maxZoomIn) {
            controls.disable = ZoomButton::In;
            controls.focus = ZoomButton::Out;
        }
    }
    controls.relabel = true;
    controls.enable = ZoomButton::Out;
    p.previewDirty = true;
    PlaceZoomedView(mode);
    if (mode == ProxyMode::Magnified && shownIsCurrent && p.spareImageOK && !p.renderInterrupted &&
        p.shownZoomIn == p.zoomIn - 1 && MagnifyShownProxy(shownView))
        p.previewDirty = false;
    return controls;
}

ZoomControls StepZoomOut() {
    PreviewState& p = previewState;
    ZoomControls controls{};
    if (!p.previewOn) return controls;
    ProxyMode mode = ProxyMode::Reduced;
    if (p.zoomIn > 1) {
        mode = ProxyMode::Magnified;
        --p.zoomIn;
    } else {
        if (p.zoomOut >= p.maxZoomOut) {
            controls.disable = ZoomButton::Out;
            controls.focus = ZoomButton::In;
            return controls;
        }
        ++p.zoomOut;
        if (p.zoomOut == p.maxZoomOut) {
            controls.disable = ZoomButton::Out;
            controls.focus = ZoomButton::In;
        }
    }
    controls.relabel = true;
    controls.enable = ZoomButton::In;
    p.previewDirty = true;
    PlaceZoomedView(mode);
    return controls;
}

bool MagnifyShownProxy(const ImageRect& shownView) {
    PreviewState& p = previewState;
    const int32_t n = p.zoomIn, m = p.zoomIn - 1;
    if ((p.transparencyOK && !p.spareTransparencyOK) || (p.layerMasksOK && !p.spareLayerMasksOK) ||
        (p.invertedMasksOK && !p.spareInvertedMasksOK))
        return false;
    const ImageRect& view = p.viewRect;
    // The new view must lie inside the shown one, or there is nothing to enlarge;
    // the shown image must be the one these sizes describe.
    if (!p.proxyImage || !p.spareImage || m < 1 || view.left < shownView.left ||
        view.top < shownView.top || view.right > shownView.right || view.bottom > shownView.bottom ||
        p.shownWidth != Width(shownView) * m || p.shownHeight != Height(shownView) * m ||
        p.prevRowBytes != p.shownWidth * p.displayPlanes)
        return false;
    // Offsets in shown pixels: where the new view starts within the shown one.
    const int32_t offX = (view.left - shownView.left) * m;
    const int32_t offY = (view.top - shownView.top) * m;
    const int32_t bytes = p.displayPlanes;

    std::memcpy(p.spareImage, p.proxyImage, size_t(p.bufferBytes));
    ReplicateShown(p.spareImage + offY * p.prevRowBytes + offX * bytes, p.prevRowBytes, p.proxyImage,
                   p.proxyRowBytes, bytes, p.proxyWidth, p.proxyHeight, m, n);

    const FilterParamBlock* block = FilterBlock(currentGlobals);
    if (p.proxyTransparency && !ReplicatePlane(p.proxyTransparency, p.spareTransparency, offX, offY, m, n))
        return false;
    if (!ReplicatePlaneArray(p.proxyLayerMasks, p.spareLayerMasks, block->inputLayerMasks, offX, offY, m, n))
        return false;
    return ReplicatePlaneArray(p.proxyInvertedMasks, p.spareInvertedMasks, block->inputInvertedMasks,
                               offX, offY, m, n);
}

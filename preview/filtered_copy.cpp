// The reduced render's last step: the engine's output for the filtered part of the
// view into the proxy buffers, blended through the selection when the host asks.
#include <algorithm>
#include <cstring>

#include "preview/preview_state.h"

namespace {

// a x b / 255 to the nearest integer; a x b x 0x10101 stays below 2^32.
inline uint32_t MulBytes(uint32_t a, uint32_t b) { return (a * b * 0x10101u + 0x800000u) >> 24; }

// Where one plane of the engine's output goes and how it is read.
struct PlaneCopy {
    const uint8_t* source;  // the plane's byte of the first output pixel
    int32_t sourceStride;   // outputStride
    int32_t sourcePixel;    // nOut
    uint8_t* dest;          // the first filtered pixel's byte in the proxy
    int32_t destStride;     // proxy row bytes of this plane
    int32_t destPixel;      // displayPlanes for the colour, 1 for a plane
    int32_t bytes;          // bytes per pixel of this plane
    const uint8_t* mask;    // the first filtered pixel's mask byte, or null: no blending
    int32_t maskStride;
};

void CopyPlane(const PlaneCopy& c, int32_t rows, int32_t cols) {
    for (int32_t i = 0; i < rows; ++i) {
        const uint8_t* in = c.source + intptr_t(i) * c.sourceStride;
        uint8_t* out = c.dest + intptr_t(i) * c.destStride;
        const uint8_t* m = c.mask ? c.mask + intptr_t(i) * c.maskStride : nullptr;
        for (int32_t j = 0; j < cols; ++j, in += c.sourcePixel, out += c.destPixel) {
            if (m)
                BlendBytes(out, in, m + j, int16_t(c.bytes));
            else
                std::memcpy(out, in, size_t(c.bytes));
        }
    }
}

}  // namespace

void BlendBytes(uint8_t* dest, const uint8_t* source, const uint8_t* mask, int16_t count) {
    const uint32_t m = *mask;
    for (int16_t k = 0; k < count; ++k)
        dest[k] = uint8_t(MulBytes(255 - m, dest[k]) + MulBytes(m, source[k]));
}

void CopyFilteredProxy() {
    const PreviewState& p = previewState;
    const FilterParamBlock* block = FilterBlock(currentGlobals);
    const auto* output = static_cast<const uint8_t*>(block->outputData);
    if (!output) return;
    const ImageRect& fv = p.filterView;
    const ImageRect& view = p.viewRect;
    const HostRect& filter = block->filterRect;
    const int32_t z = p.zoomOut, P = p.displayPlanes, R = p.proxyRowBytes;
    const int32_t nOut = block->outputLastPlane - block->outputFirstPlane + 1;
    // The proxy holds one plane per input mask: an output that announces more has
    // no place for the rest.
    const int32_t T = block->outputTransparencyPlanes, L = block->outputLayerMasks;
    const int32_t V = block->outputInvertedMasks;
    const int32_t layerPlanes = std::min<int32_t>(L, block->inputLayerMasks);
    const int32_t invertedPlanes = std::min<int32_t>(V, block->inputInvertedMasks);

    // The host samples every z-th image pixel from 0: the proxy, the engine's
    // output and the selection hold the pixels of their rectangles reduced by z
    // (near edges rounded down, far edges up), so the places of one in the others
    // are counted there, not in image pixels divided by z.
    const HostRect shown = ReduceRect(view, z), out = ReduceRect(fv, z);
    const HostRect selected = ReduceRect(ImageRect{filter.top, filter.left, filter.bottom, filter.right}, z);
    const int32_t dc = std::max(0, out.left - shown.left), dr = std::max(0, out.top - shown.top);
    const int32_t mc = std::max(0, out.left - selected.left), mr = std::max(0, out.top - selected.top);
    // A view that starts between two sampled pixels holds one fewer than its far
    // edge rounded up: the output's last row or column then has no place.
    const int32_t rows = std::min<int32_t>(Height(out), p.proxyHeight - dr);
    const int32_t cols = std::min<int32_t>(Width(out), p.proxyWidth - dc);
    const auto* maskData = static_cast<const uint8_t*>(block->maskData);
    const bool blend = block->hasMask && block->hostBlendsMask && maskData;
    const uint8_t* mask = blend ? maskData + intptr_t(block->maskStride) * mr + mc : nullptr;
    const int32_t planeStride = R / P;
    const intptr_t planeStart = intptr_t(dr) * planeStride + dc;

    auto plane = [&](int32_t offset, uint8_t* dest) {
        CopyPlane(PlaneCopy{output + offset, block->outputStride, nOut, dest + planeStart, planeStride, 1,
                            1, mask, block->maskStride},
                  rows, cols);
    };
    CopyPlane(PlaneCopy{output, block->outputStride, nOut, p.proxyImage + intptr_t(dr) * R + intptr_t(dc) * P, R,
                        P, P, mask, block->maskStride},
              rows, cols);
    const ExtraPlanes at = OutputExtraPlanes(block, P);
    if (T != 0 && p.proxyTransparency && p.transparencyOK) plane(at.transparency, p.proxyTransparency);
    if (p.proxyLayerMasks && p.layerMasksOK)
        for (int32_t k = 0; k < layerPlanes; ++k) plane(at.layerMask + k, p.proxyLayerMasks[k]);
    if (p.proxyInvertedMasks && p.invertedMasksOK)
        for (int32_t k = 0; k < invertedPlanes; ++k) plane(at.invertedMask + k, p.proxyInvertedMasks[k]);
}

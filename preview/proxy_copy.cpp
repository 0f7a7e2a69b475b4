// Filling the proxy buffers from the host's delivered input: a reduced view is
// copied pixel for pixel (the host has sampled it), a magnified one row by row,
// each image pixel replicated into a block of zoomIn x zoomIn proxy pixels. The
// colour planes go to proxyImage, the transparency and mask planes each to their
// own one-byte plane.
#include <algorithm>
#include <cstring>

#include "preview/preview_state.h"

namespace {

// One plane of the input (the byte at `offset` of every pixel) into `plane`,
// packed, over the reduced view's rows and columns.
void CopyReducedPlane(const uint8_t* input, int32_t stride, int32_t nIn, int32_t offset,
                      int32_t rows, int32_t cols, uint8_t* plane) {
    for (int32_t r = 0; r < rows; ++r) {
        const uint8_t* pixel = input + intptr_t(r) * stride + offset;
        for (int32_t c = 0; c < cols; ++c, pixel += nIn) *plane++ = *pixel;
    }
}

// Copies the first row of a block of `rows` rows `rowBytes` apart onto the others.
void ReplicateRow(uint8_t* row, int32_t rowBytes, int32_t rows) {
    for (int32_t k = 1; k < rows; ++k) std::memcpy(row + intptr_t(k) * rowBytes, row, size_t(rowBytes));
}

}  // namespace

void RequestPreviewPlanes(FilterParamBlock* block, int16_t displayPlanes) {
    const int16_t extrasIn = int16_t(block->inputTransparencyPlanes + block->inputLayerMasks +
                                     block->inputInvertedMasks);
    const int16_t extrasOut = int16_t(block->outputTransparencyPlanes + block->outputLayerMasks +
                                      block->outputInvertedMasks);
    block->inputFirstPlane = block->outputFirstPlane = 0;
    block->inputLastPlane = block->outputLastPlane = int16_t(displayPlanes - 1);
    // The copies read the extras after displayPlanes colour bytes: a host that
    // announces fewer colour planes than its mode has is asked for enough bytes
    // (and refuses what it does not have) rather than read past its pixels.
    if (LayerExtrasInPlay(block))
        block->inputLastPlane = int16_t(std::max(block->inputColorPlanes, displayPlanes) + extrasIn - 1);
    if (!block->hostHandlesExtras && block->outputColorPlanes != 0 && extrasOut != 0)
        block->outputLastPlane = int16_t(std::max(block->outputColorPlanes, displayPlanes) + extrasOut - 1);
}

void CopyReducedInput() {
    PreviewState& p = previewState;
    const FilterParamBlock* block = FilterBlock(currentGlobals);
    const auto* input = static_cast<const uint8_t*>(block->inputData);
    if (!input) return;
    const int32_t nIn = block->inputLastPlane - block->inputFirstPlane + 1;
    const int32_t z = p.zoomOut, P = p.displayPlanes;
    const int32_t rows = (Height(p.viewRect) + z - 1) / z;
    const int32_t cols = (Width(p.viewRect) + z - 1) / z;
    const int32_t T = block->inputTransparencyPlanes, L = block->inputLayerMasks;
    const int32_t V = block->inputInvertedMasks;

    uint8_t* out = p.proxyImage;
    for (int32_t r = 0; r < rows; ++r) {
        const uint8_t* pixel = input + intptr_t(r) * block->inputStride;
        for (int32_t c = 0; c < cols; ++c, pixel += nIn, out += P) std::memcpy(out, pixel, size_t(P));
    }
    const ExtraPlanes at = InputExtraPlanes(block, P);
    if (LayerExtrasInPlay(block) && T != 0 && p.proxyTransparency && p.transparencyOK)
        CopyReducedPlane(input, block->inputStride, nIn, at.transparency, rows, cols, p.proxyTransparency);
    if (p.proxyLayerMasks && p.layerMasksOK)
        for (int32_t i = 0; i < L; ++i)
            CopyReducedPlane(input, block->inputStride, nIn, at.layerMask + i, rows, cols, p.proxyLayerMasks[i]);
    if (p.proxyInvertedMasks && p.invertedMasksOK)
        for (int32_t j = 0; j < V; ++j)
            CopyReducedPlane(input, block->inputStride, nIn, at.invertedMask + j, rows, cols,
                             p.proxyInvertedMasks[j]);
}

void ScaleProxyRow(const uint8_t* source, uint8_t* proxyRow, uint8_t* transparencyRow,
                   int32_t zoomIn, int32_t proxyRowBytes, int32_t displayPlanes, int32_t nIn) {
    const int32_t pixels = proxyRowBytes / displayPlanes / zoomIn;
    uint8_t* out = proxyRow;
    uint8_t* alpha = transparencyRow;
    for (int32_t c = 0; c < pixels; ++c, source += nIn) {
        for (int32_t k = 0; k < zoomIn; ++k, out += displayPlanes) std::memcpy(out, source, size_t(displayPlanes));
        if (alpha) alpha = std::fill_n(alpha, zoomIn, source[displayPlanes]);
    }
    ReplicateRow(proxyRow, proxyRowBytes, zoomIn);
    if (transparencyRow) ReplicateRow(transparencyRow, proxyRowBytes / displayPlanes, zoomIn);
}

void ScaleMaskRow(const uint8_t* source, uint8_t* maskRow, int32_t planeIndex, int32_t zoomIn,
                  int32_t proxyRowBytes, int32_t displayPlanes, int32_t nIn) {
    const int32_t offset = InputExtraPlanes(FilterBlock(currentGlobals), displayPlanes).layerMask + planeIndex;
    const int32_t maskRowBytes = proxyRowBytes / displayPlanes;
    const int32_t pixels = maskRowBytes / zoomIn;
    uint8_t* out = maskRow;
    for (int32_t c = 0; c < pixels; ++c, source += nIn) out = std::fill_n(out, zoomIn, source[offset]);
    ReplicateRow(maskRow, maskRowBytes, zoomIn);
}

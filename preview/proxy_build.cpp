// The preview's requests to the host: the unfiltered proxy of the view, reduced or
// magnified, and the filtered reduced view. Each describes what it wants in the
// host block, calls advanceStateProc and copies what was delivered.
#include "engine/engine.h"
#include "preview/preview_state.h"

namespace {

int32_t Planes(int16_t first, int16_t last) { return last - first + 1; }

// The selection at the same sampling as the input of a reduced request, so that a
// mask rectangle left from another zoom is never asked for at the new rate.
void RequestReducedMask(FilterParamBlock* block, int32_t z) {
    block->maskRate = z * kFixedOne;
    if (block->hasMask) {
        const HostRect& f = block->filterRect;
        block->maskRect = ReduceRect(ImageRect{f.top, f.left, f.bottom, f.right}, z);
    }
}

}  // namespace

HostRect ReduceRect(const ImageRect& rect, int32_t z) {
    return HostRect{int16_t(rect.top / z), int16_t(rect.left / z), int16_t((rect.bottom + z - 1) / z),
                    int16_t((rect.right + z - 1) / z)};
}

int16_t AskHostForPreview() {
    FilterParamBlock* block = FilterBlock(currentGlobals);
    // The preview is off without the callback; a block that lost it fails here.
    const int16_t answer = block->advanceStateProc ? block->advanceStateProc() : int16_t(-1);
    currentGlobals->resultCode = answer;
    switch (answer) {
    case 0: return kPreviewDone;
    case resultCancelled: return kPreviewInterrupted;
    case resultOutOfMemory: previewState.outOfMemory = true; return kPreviewFailed;
    default: previewState.hostFailed = true; return kPreviewFailed;
    }
}

int16_t FetchReducedProxy() {
    const PreviewState& p = previewState;
    FilterParamBlock* block = FilterBlock(currentGlobals);
    block->inputOption = block->outputOption = block->maskOption = kRequestOption;
    RequestPreviewPlanes(block, p.displayPlanes);
    block->inputRect = ReduceRect(p.viewRect, p.zoomOut);
    block->inputStride = Width(block->inputRect) * Planes(block->inputFirstPlane, block->inputLastPlane);
    block->inputRate = p.zoomOut * kFixedOne;
    // No output rows: only the input is wanted, and a host fills every output
    // row it is asked for.
    const HostRect& in = block->inputRect;
    block->outputRect = HostRect{in.top, in.left, in.top, in.right};
    RequestReducedMask(block, p.zoomOut);
    const int16_t status = AskHostForPreview();
    if (status == kPreviewDone) CopyReducedInput();
    return status;
}

int16_t FetchMagnifiedProxy() {
    const PreviewState& p = previewState;
    FilterParamBlock* block = FilterBlock(currentGlobals);
    RequestPreviewPlanes(block, p.displayPlanes);
    const int32_t nIn = Planes(block->inputFirstPlane, block->inputLastPlane);
    block->inputRect.left = int16_t(p.viewRect.left);
    block->inputRect.right = int16_t(p.viewRect.right);
    block->inputStride = Width(p.viewRect) * nIn;
    // No output rows: only the input is wanted.
    const HostRect& f = block->filterRect;
    block->outputRect = HostRect{f.top, f.left, f.top, f.right};
    block->inputRate = block->maskRate = kFixedOne;
    if (block->hasMask) block->maskRect = f;
    const int32_t rowBlock = int32_t(p.proxyRowBytes) * p.zoomIn;  // proxy bytes of one image row
    const int32_t maskBlock = rowBlock / p.displayPlanes;
    const bool transparency = p.proxyTransparency && p.transparencyOK;
    const bool layerMasks = p.proxyLayerMasks && p.layerMasksOK;
    const bool invertedMasks = p.proxyInvertedMasks && p.invertedMasksOK;

    int32_t nextBlink = TickCount();
    for (int32_t y = p.viewRect.top, r = 0; y < p.viewRect.bottom; ++y, ++r) {
        if (TickCount() > nextBlink) {
            nextBlink = TickCount() + 10;
            ToggleBusyIndicator(false);
        }
        block->inputRect.top = int16_t(y);
        block->inputRect.bottom = int16_t(y + p.zoomOut);
        const int16_t status = AskHostForPreview();
        if (status != kPreviewDone) return status;
        const auto* source = static_cast<const uint8_t*>(block->inputData);
        if (!source) continue;  // nothing delivered: the row keeps what it held
        const intptr_t maskOffset = intptr_t(r) * maskBlock;
        ScaleProxyRow(source, p.proxyImage + intptr_t(r) * rowBlock,
                      transparency ? p.proxyTransparency + maskOffset : nullptr, p.zoomIn,
                      p.proxyRowBytes, p.displayPlanes, nIn);
        if (layerMasks)
            for (int32_t i = 0; i < block->inputLayerMasks; ++i)
                ScaleMaskRow(source, p.proxyLayerMasks[i] + maskOffset, i, p.zoomIn, p.proxyRowBytes,
                             p.displayPlanes, nIn);
        if (invertedMasks)
            for (int32_t j = 0; j < block->inputInvertedMasks; ++j)
                ScaleMaskRow(source, p.proxyInvertedMasks[j] + maskOffset, block->inputLayerMasks + j,
                             p.zoomIn, p.proxyRowBytes, p.displayPlanes, nIn);
    }
    return kPreviewDone;
}

int16_t RenderReducedView() {
    const PreviewState& p = previewState;
    FilterGlobals* globals = currentGlobals;
    FilterParamBlock* block = FilterBlock(globals);
    const int32_t z = p.zoomOut;
    globals->reducedRate = globals->dialogPhase = true;
    RequestPreviewPlanes(block, p.displayPlanes);
    block->maskRate = block->inputRate = z * kFixedOne;
    block->inputOption = block->outputOption = block->maskOption = kRequestOption;
    const HostRect& f = block->filterRect;
    block->inputRect = ReduceRect(ImageRect{f.top, f.left, f.bottom, f.right}, z);
    block->outputRect = ReduceRect(p.filterView, z);
    if (block->hasMask) block->maskRect = block->inputRect;
    const int16_t status = AskHostForPreview();
    if (status != kPreviewDone) return status;
    // What the engine leaves in resultCode is not the preview's concern: without
    // tables the proxy shows the output as delivered.
    ProcessTile(globals);
    CopyFilteredProxy();
    globals->reducedRate = false;
    return kPreviewDone;
}

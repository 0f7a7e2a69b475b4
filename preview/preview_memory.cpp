// The preview's share of the run's memory request, made at Prepare before the
// dialog exists, and the number of colour bytes a proxy pixel keeps.
#include "preview/preview_state.h"

int16_t CountDisplayPlanes() {
    const FilterParamBlock* block = FilterBlock(currentGlobals);
    switch (block->imageMode) {
    case 1: return 1;
    case 3: case 5: case 6: case 9: return 3;
    case 4: return 4;
    default:
        if (block->inputColorPlanes > 0 && block->inputColorPlanes < block->imagePlanes)
            return block->inputColorPlanes;
        return block->imagePlanes;
    }
}

bool LayerExtrasInPlay(const FilterParamBlock* block) {
    return !block->hostHandlesExtras && block->inputColorPlanes != 0 &&
           (block->inputTransparencyPlanes != 0 || block->inputLayerMasks != 0 ||
            block->inputInvertedMasks != 0);
}

// Adds to the request, pinned at the largest int32 rather than wrapping negative
// (a host may offer nearly 2 GiB).
static void AddToRequest(FilterParamBlock* block, int64_t bytes) {
    const int64_t sum = int64_t(block->memoryRequest) + bytes;
    block->memoryRequest = int32_t(sum > INT32_MAX ? INT32_MAX : sum < INT32_MIN ? INT32_MIN : sum);
}

static bool AboveReserve(const FilterParamBlock* block) {
    return double(block->memoryRequest) > 0.9 * double(block->memoryLimit);
}

void ReservePreviewMemory() {
    FilterParamBlock* block = FilterBlock(currentGlobals);
    if (block->memoryRequest > block->memoryLimit) {
        currentGlobals->resultCode = resultOutOfMemory;
        return;
    }
    if (!block->displayProc) previewState.previewOn = false;
    if (!block->advanceStateProc) previewState.previewOn = false;

    int64_t estimate = 14450 * CountDisplayPlanes() + 100000;
    if (LayerExtrasInPlay(block)) {
        estimate += int64_t(80000) * (block->inputTransparencyPlanes + block->inputLayerMasks +
                             block->inputInvertedMasks);
        AddToRequest(block, estimate);
        if (!AboveReserve(block)) return;
        // Try again without the spare copies' share.
        AddToRequest(block, -(estimate / 2));
        if (AboveReserve(block)) {
            previewState.previewOn = false;
            previewState.outOfMemory = true;
        }
        return;
    }
    AddToRequest(block, estimate);
    if (AboveReserve(block)) {
        previewState.previewOn = false;
        previewState.outOfMemory = true;
    }
}

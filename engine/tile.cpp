// One output rectangle on the worker pool, and the requests and tables of a
// preview's zoom.
//
// ProcessTile shares the rectangle's rows among the workers, lets each run the
// kernel of the current style into its part of sourceMap, then resamples every
// output plane through that map. In the final run it then moves outputRect to the
// next tile, left to right and top to bottom, so that successive Continue calls
// walk the filter rectangle; in the preview it moves nothing.
#include <algorithm>
#include <cstdint>

#include "engine/engine.h"

namespace {

// The tables the kernel of the current Type reads. A failed build leaves them
// missing, and so does a damaged Type (whose kernel would be "Pond ripples").
bool TablesPresent(const FilterGlobals* globals) {
    if (globals->Type == styleAroundCenter)
        return globals->sinTable && globals->cosTable && globals->indexTable;
    return globals->sinTable != nullptr;
}

PIThreadKernel KernelFor(WaveStyle type) {
    switch (type) {
    case styleAroundCenter: return MapAroundCenter;
    case styleOutFromCenter: return MapOutFromCenter;
    default: return MapPondRipples;
    }
}

int32_t Height(const HostRect& rect) { return int32_t(rect.bottom) - rect.top; }
int32_t Width(const HostRect& rect) { return int32_t(rect.right) - rect.left; }

// Worker i takes rows i q to (i + 1) q - 1 of the rectangle, q = rows / workers;
// the last one also takes the rest. Rows and columns count from the working
// origin, the filter rectangle's top-left at the input's sampling rate.
void ShareRows(FilterGlobals* globals, const FilterParamBlock* block) {
    const int32_t step = SamplingStep(block);
    const int32_t originRow = block->filterRect.top / step;
    const int32_t originCol = block->filterRect.left / step;
    const HostRect& out = block->outputRect;
    const int32_t rows = Height(out), cols = Width(out);
    const int32_t firstCol = out.left - originCol;
    const int16_t workers = PIThreadsGetNumThreads();
    const int32_t share = rows / workers;
    for (int16_t i = 0; i < workers; ++i) {
        auto* params = static_cast<KernelParams*>(PIThreadsGetParamsPtr(globals->threadPool, i));
        params->globals = globals;
        params->points = globals->sourceMap + i * share * cols;
        params->left = firstCol;
        params->top = out.top - originRow + i * share;
        params->width = cols;
        params->right = firstCol + cols;
        params->bottom = params->top + share + (i == workers - 1 ? rows % workers : 0);
        params->type = globals->Type;
    }
}

// Every output plane k sampled from input plane k at the positions of sourceMap.
// A host that announces more planes out than in (more masks for the output than
// for the input) has its extra output planes left as it delivered them: there is
// no input plane to sample them from.
void SamplePlanes(const FilterGlobals* globals, const FilterParamBlock* block) {
    const int32_t inPlanes = block->inputLastPlane - block->inputFirstPlane + 1;
    const int32_t outPlanes = block->outputLastPlane - block->outputFirstPlane + 1;
    const int32_t sampled = std::min(inPlanes, outPlanes);
    const int32_t inRows = Height(block->inputRect), inCols = Width(block->inputRect);
    const HostRect inBounds{0, 0, int16_t(inRows), int16_t(inCols)};
    const auto* input = static_cast<const uint8_t*>(block->inputData);
    auto* output = static_cast<uint8_t*>(block->outputData);
    for (int32_t k = 0; k < sampled; ++k)
        Interpolate2D(block, globals->sourceMap, input + k, output + k, Height(block->outputRect),
                      Width(block->outputRect), block->inputStride, inPlanes, block->outputStride,
                      outPlanes, inBounds, 0, int16_t(inCols), globals->interpMethod);
}

// The next tile of the final run, in filterRect coordinates; after the last one
// every request is empty, and the host ends the run.
void MoveToNextTile(const FilterGlobals* globals, FilterParamBlock* block) {
    const HostRect& filter = block->filterRect;
    HostRect& out = block->outputRect;
    if (out.right == filter.right && out.bottom == filter.bottom) {
        block->inputRect = HostRect{0, 0, 0, 0};
        block->outputRect = HostRect{0, 0, 0, 0};
        if (block->hasMask) block->maskRect = HostRect{0, 0, 0, 0};
    } else if (out.right == filter.right) {
        out.left = filter.left;
        out.right = int16_t(filter.left + globals->tileCols);
        out.top = int16_t(out.top + globals->tileRows);
        out.bottom = int16_t(std::min<int32_t>(out.bottom + globals->tileRows, filter.bottom));
    } else {
        out.left = int16_t(out.left + globals->tileCols);
        out.right = int16_t(std::min<int32_t>(out.right + globals->tileCols, filter.right));
    }
}

}  // namespace

void ProcessTile(FilterGlobals* globals) {
    FilterParamBlock* block = FilterBlock(globals);
    if (!block->inputData || !block->outputData) return;
    // Missing tables (a failed build) or no pool (its creation failed at Start):
    // nothing can be mapped, and an unwritten source map must not be sampled.
    if (!TablesPresent(globals) || !globals->threadPool) {
        globals->resultCode = resultOutOfMemory;
        return;
    }
    // The source map holds one tile: a larger request (a preview asking for more than
    // the final run's tiles) would be written past its end.
    const int64_t pixels = int64_t(Height(block->outputRect)) * Width(block->outputRect);
    if (pixels > int64_t(globals->tileRows) * globals->tileCols) {
        globals->resultCode = resultOutOfMemory;
        return;
    }
    ShareRows(globals, block);
    PIThreadsDoAll(0, globals->threadPool, KernelFor(globals->Type));
    // After an abort the map is partly unwritten: nothing is sampled.
    if (globals->resultCode != resultStopped) SamplePlanes(globals, block);
    if (globals->dialogPhase) return;
    MoveToNextTile(globals, block);
}

void RebuildForZoom(FilterGlobals* globals, int32_t zoomIn, int32_t zoomOut) {
    FilterParamBlock* block = FilterBlock(globals);
    if (zoomIn > 1) {
        // Magnified: the engine works at full resolution, tile by tile.
        globals->reducedRate = false;
        block->outputRect = block->filterRect;
        block->inputRate = kFixedOne;
    } else {
        // Reduced: the whole filter rectangle at the host's sampling by zoomOut, the
        // start of each side truncated and its end taken upward.
        const int16_t r = int16_t(zoomOut);
        const HostRect& filter = block->filterRect;
        globals->reducedRate = true;
        block->outputRect = HostRect{int16_t(filter.top / r), int16_t(filter.left / r),
                                     int16_t((filter.bottom + r - 1) / r),
                                     int16_t((filter.right + r - 1) / r)};
        block->inputRate = r * kFixedOne;
    }
    block->inputRect = block->outputRect;
    block->maskRate = block->inputRate;
    DisposeTables(globals);
    BuildTables(globals);
}

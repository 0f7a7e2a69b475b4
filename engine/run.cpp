// The filter run, selectors Prepare to Finish: the size check and memory request,
// the first request and the run's resources, the dialog pass or one tile per
// Continue, and the release of everything at Finish.
#include "dialog/dialog_state.h"
#include "engine/engine.h"
#include "params/params.h"
#include "preview/preview_state.h"

namespace {

int32_t CappedTile(int32_t side) { return side < kTileSide ? side : kTileSide; }

// The top-left tile of the filter rectangle.
HostRect FirstTile(const FilterGlobals* globals, const HostRect& filterRect) {
    HostRect tile = filterRect;
    tile.bottom = int16_t(tile.top + globals->tileRows);
    tile.right = int16_t(tile.left + globals->tileCols);
    return tile;
}

// Every requested plane: the image's, then the layer's transparency and masks
// when the module handles them itself.
void RequestPlanes(FilterParamBlock* block) {
    block->outputFirstPlane = 0;
    block->outputLastPlane = int16_t(block->imagePlanes - 1);
    block->inputFirstPlane = block->outputFirstPlane;
    block->inputLastPlane = block->outputLastPlane;
    if (block->hostHandlesExtras) return;
    if (block->inputColorPlanes && block->inputTransparencyPlanes)
        block->inputLastPlane = int16_t(block->inputColorPlanes + block->inputTransparencyPlanes +
                                        block->inputLayerMasks + block->inputInvertedMasks - 1);
    if (block->outputColorPlanes && block->outputTransparencyPlanes)
        block->outputLastPlane = int16_t(block->outputColorPlanes + block->outputTransparencyPlanes +
                                         block->outputLayerMasks + block->outputInvertedMasks - 1);
}

// Asks for no more pixels after a cancelled or failed dialog.
void RequestNothing(FilterParamBlock* block) {
    block->inputRect.bottom = block->inputRect.top;
    block->outputRect.bottom = block->outputRect.top;
    block->maskRect = block->inputRect;
}

// What a run holds from Start to Finish: the pool, the tables and the source map.
// Released at Finish, and at Prepare too, since a host may end a run after a failed
// step without calling Finish. Each is forgotten, so a second release does nothing.
void ReleaseRun(FilterGlobals* globals) {
    PIThreadsEndThreads(globals->threadPool);
    globals->threadPool = nullptr;
    DisposeTables(globals);
    DisposePtr(reinterpret_cast<Ptr>(globals->sourceMap));
    globals->sourceMap = nullptr;
}

}  // namespace

void DoPrepare(FilterGlobals* globals) {
    FilterParamBlock* block = FilterBlock(globals);
    ReleaseRun(globals);

    if (!block->paramHandle) {
        DoParameters(globals);
        if (!block->paramHandle) {
            globals->resultCode = resultOutOfMemory;
            return;
        }
    }

    int16_t readResult = resultOK;
    UtilReadDescriptors(globals, block->scripting, block->scriptingServices, ReadScriptParams,
                        &readResult);
    globals->resultCode = readResult;
    if (readResult != resultOK) return;
    ReadParamHandle();

    globals->rows = block->filterRect.bottom - block->filterRect.top;
    globals->cols = block->filterRect.right - block->filterRect.left;
    globals->tileCols = CappedTile(globals->cols);
    globals->tileRows = CappedTile(globals->rows);

    const int32_t doubledSide = 2 * (globals->rows > globals->cols ? globals->rows : globals->cols);
    if (doubledSide > kLargestDoubledSide) {
        globals->resultCode = resultStopped;
    } else {
        // Up to the limit the diagonal of a square of that side fits 16 bits.
        globals->maxrad = Hypot(globals->hypotStorage, int16_t(doubledSide), int16_t(doubledSide));
        block->memoryRequest =
            ((globals->tileRows + 2) * globals->tileCols + globals->maxrad) * 8 + 8;
        if (globals->dialogPhase) ReservePreviewMemory();
    }
    globals->sinTable = nullptr;
    globals->cosTable = nullptr;
    globals->indexTable = nullptr;
}

void DoStart(FilterGlobals* globals) {
    FilterParamBlock* block = FilterBlock(globals);
    if (!block->propertyServices || !block->auxServices) {
        globals->resultCode = resultHostLacking;
        return;
    }

    int32_t interpolation = kDefaultInterpolation;
    if (block->propertyServices->getProperty)
        block->propertyServices->getProperty(kHostSignature, kPropInterpolation, 0, &interpolation,
                                             nullptr);
    globals->totalrows = globals->rows * globals->cols;
    // The host may answer any int32: less one as int16, wrapping rather than overflowing.
    globals->interpMethod = int16_t(int64_t(interpolation) - 1);
    globals->progressDone = 0;

    block->inputRect = block->filterRect;
    block->outputRect = FirstTile(globals, block->inputRect);
    if (block->hasMask) {
        block->maskRate = block->inputRate;
        if (block->hostHandlesExtras) {
            block->maskRect = block->outputRect;
        } else {
            block->maskRect = block->inputRect;
            block->hostBlendsMask = false;
        }
    }
    RequestPlanes(block);
    block->inputOption = block->outputOption = block->maskOption = kRequestOption;

    globals->sourceMap = reinterpret_cast<SourcePoint*>(
        NewPtr(globals->tileCols * globals->tileRows * int32_t(sizeof(SourcePoint))));
    if (!globals->sourceMap) {
        DisposeTables(globals);
        globals->resultCode = resultOutOfMemory;
        return;
    }
    globals->reducedRate = false;
    BuildTables(globals);
    globals->threadPool = PIThreadsInit(sizeof(KernelParams));
}

void DoContinue(FilterGlobals* globals) {
    if (!globals->dialogPhase) {
        ProcessTile(globals);
        return;
    }
    FilterParamBlock* block = FilterBlock(globals);
    globals->resultCode = RunParamDialog();
    if (globals->resultCode != resultOK) {
        RequestNothing(block);
        return;
    }
    // The preview may have changed rates, rectangles and tables: back to the final run's.
    ReadParamHandle();
    globals->dialogPhase = false;
    globals->reducedRate = false;
    block->maskRate = block->inputRate = kFixedOne;
    block->inputRect = block->filterRect;
    if (!EmptyRect(&block->maskRect)) block->maskRect = block->inputRect;
    block->outputRect = FirstTile(globals, block->filterRect);
    DisposeTables(globals);
    BuildTables(globals);
}

void DoFinish(FilterGlobals* globals) {
    FilterParamBlock* block = FilterBlock(globals);
    ReleaseRun(globals);
    globals->dialogPhase = false;
    int16_t writeResult = resultOK;
    UtilWriteDescriptors(globals, block->scripting, block->scriptingServices, WriteScriptParams,
                         &writeResult);
    globals->resultCode = writeResult;
}

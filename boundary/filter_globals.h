// The module's global record and its module-level values.
//
// FilterGlobals is allocated with NewPtr on the first call of ENTRYPOINT1 and kept
// by the host in its data slot; the module never frees it. Workers of the pool read
// it while a tile is processed and write only progressDone (atomically) and, from
// worker 0, resultCode.
#pragma once

#include <cstdint>

#include "boundary/host_block.h"
#include "boundary/result_codes.h"
#include "boundary/support.h"
#include "params/vocabulary.h"

struct FilterGlobals {
    PIThreadPool threadPool;  // created by Start, ended by Finish
    int32_t rows;             // height of the working rectangle
    int32_t cols;             // width of the working rectangle
    int16_t xcent;            // cols >> 1
    int16_t ycent;            // rows >> 1
    int32_t maxrad;           // largest radius of the tables, eighths of a pixel
    Fixed unsqueeze;          // rows / cols
    Fixed squeeze;            // cols / rows
    Fixed clipRow;            // rows - 1
    Fixed clipCol;            // cols - 1
    int16_t resultCode;       // cleared on entry, reported on return
    void* hostBlock;          // FilterParamBlock (selectors 1 to 5) or AboutParamBlock (0)
    int32_t* sinTable;        // Fract sines, or the Fixed radial table of Types 1 and 2
    int32_t* cosTable;        // Fract cosines (Type 0)
    int16_t* indexTable;      // radius to angle index (Type 0)
    int16_t Amount;           // kAmountMin to kAmountMax
    int16_t Ridges;           // kRidgesMin to kRidgesMax
    WaveStyle Type;
    // Four times the larger side, eighths of a pixel. 32 bits so that every size
    // the run accepts (a side of up to 11500 pixels) keeps exact radii.
    int32_t fadeRadius;
    int16_t interpMethod;     // the host's "intp" less one
    uint8_t dialogPhase;      // the settings dialog is still to come or showing
    uint8_t reducedRate;      // geometry and tables are for the preview's rate
    int32_t totalrows;        // pixels of the filter rectangle: the progress total
    int32_t progressDone;     // pixels mapped so far; workers add atomically
    int32_t tileCols;         // tile width, at most 256
    int32_t tileRows;         // tile height, at most 256
    SourcePoint* sourceMap;   // tileCols x tileRows source positions
    int32_t diagramProfile[101];
    Fract diagramSin[101];
    Fract diagramCos[101];
    alignas(8) uint8_t hypotStorage[kHypotStorageBytes];
};

inline FilterParamBlock* FilterBlock(const FilterGlobals* globals) {
    return static_cast<FilterParamBlock*>(globals->hostBlock);
}

// Module-level values: one copy per loaded module.
extern void* moduleInstance;            // recorded at attach; loads resources and dialogs
extern FilterGlobals* currentGlobals;   // the record of the host call in progress
// Windows-version flags, set at load by CheckWindowsVersion; all start false.
extern int32_t windows95Family;
extern int32_t version4Shell;
extern int32_t win32sHost;

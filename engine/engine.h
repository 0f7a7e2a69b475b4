// The distortion engine: working geometry and radial tables, the three style
// kernels, one tile on the worker pool, and the filter run from Prepare to Finish.
//
// The engine knows no window: the preview and the dialog build on it, and what
// it must do for the preview comes in as arguments (the zoom) or through a hook
// the preview installs (the busy line). The run (run.cpp) is the one exception:
// it shows the settings dialog and reserves the preview's memory, so it includes
// their headers and builds above them, with the entry point, as the module's run.
#pragma once

#include <cstdint>

#include "boundary/filter_globals.h"

// --- Geometry and tables -------------------------------------------------------

// Builds the working geometry and the tables of the current Type from the working
// rectangle (outputRect while reducedRate is set, else filterRect). Expects the
// three table fields null. On a failed allocation: resultOutOfMemory, the blocks
// of this call released, the geometry fields kept.
void BuildTables(FilterGlobals* globals);
// Releases cosTable, sinTable and indexTable (each when present) and nulls them.
void DisposeTables(FilterGlobals* globals);

// A value as a 32-bit Fixed that wraps as the 32-bit machine does. Products and
// sums of valid parameters never wrap; a damaged parameter block (any int16 in
// Amount or Ridges) must give some picture, not undefined arithmetic.
constexpr Fixed WrapFixed(int64_t value) { return Fixed(uint32_t(uint64_t(value))); }

// The pi of the ridge angle, three units below the nearest Fixed value.
constexpr Fixed kShortPi = 0x3243C;
// Type 0 angle tables hold entries 0 to kAngleSteps.
constexpr int32_t kAngleSteps = 4096;

// The integer part of the host block's inputRate: the host delivers every n-th
// pixel. 1 when the rate is below 1.0, so that nothing divides by it.
int32_t SamplingStep(const FilterParamBlock* block);
// The Amount the tables are built for: Amount itself, or while reducedRate is set
// Amount divided by the sampling step (truncated toward zero) for "Out from
// center" and "Pond ripples", whose moves are in working pixels. "Around center"
// keeps Amount: its angle is the same at every sampling.
int32_t EffectiveAmount(const FilterGlobals* globals);
// "Around center": the Fixed rotation per unit of ridge height for an effective
// amount a, -a / 57 radians ...
Fixed RotationPerHeight(int32_t amount);
// ... and the Fixed angle between neighbouring entries of the angle tables, that
// rotation shifted right by 11 (rounded toward minus infinity; 0 for a of 0 or -1).
Fixed AngleStep(Fixed rotationPerHeight);

// --- Kernels -------------------------------------------------------------------

// One worker's share of a tile, filled by ProcessTile before the pool runs.
struct KernelParams {
    FilterGlobals* globals;
    SourcePoint* points;  // this worker's first entry in sourceMap
    int32_t left;         // first column, from the working rectangle's left edge
    int32_t top;          // first row of this worker, from the working rectangle's top
    int32_t width;        // right - left
    int32_t right;        // end column, exclusive
    int32_t bottom;       // end row of this worker, exclusive
    WaveStyle type;       // a copy of Type; the kernels do not read it
};

// Pool kernels: map the worker's rows to source positions (worker 0 reports
// progress and tests abort in the final run, blinks the busy line in the preview).
void MapAroundCenter(void* params, int16_t index);
void MapOutFromCenter(void* params, int16_t index);
void MapPondRipples(void* params, int16_t index);
// The preview's busy line, which worker 0 blinks (erase false) at most once per
// 10 ticks while the preview is computed: installed by the preview with its
// window, null while there is none. Set on the dialog's thread, never while a
// kernel runs.
extern void (*busyIndicatorToggle)(bool erase);

// The kernels' loops of eight pixels, taken where the processor has AVX2; turned
// off, the kernels take their four-pixel and one-pixel loops, which give the same
// positions. Returns whether the eight-pixel loops are now in use. Not while a
// kernel runs.
bool SetWideKernelLoops(bool wanted);

// --- Tiles -----------------------------------------------------------------------

// Computes outputRect from the delivered input on the pool; in the final run then
// moves outputRect to the next tile (all requests zero after the last one).
void ProcessTile(FilterGlobals* globals);
// Requests and tables of the preview at a zoom of zoomIn screen pixels per image
// pixel or zoomOut image pixels per screen pixel (one of them 1): magnified, the
// whole filter rectangle at full rate; reduced, the filter rectangle sampled by
// zoomOut, the start of each side truncated and its end taken upward.
void RebuildForZoom(FilterGlobals* globals, int32_t zoomIn, int32_t zoomOut);

// --- The run -----------------------------------------------------------------------

constexpr int32_t kTileSide = 256;

void DoPrepare(FilterGlobals* globals);
void DoStart(FilterGlobals* globals);
void DoContinue(FilterGlobals* globals);
void DoFinish(FilterGlobals* globals);

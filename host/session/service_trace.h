// A trace of the preview's calls on the host's services, for tests that watch the
// settings dialog from outside the process: when the environment variable
// WAVELLE_SERVICE_TRACE names a file, a line is appended to it for every
// advanceStateProc and displayProc call, and for every mark a test posts (see
// trace_marks_win.h). Unset, nothing is written.
#pragma once

#include <cstdint>

#include "boundary/host_block.h"

// advanceStateProc was called with these requests:
//   "advance input T,L,B,R output T,L,B,R rate N" (N: the input rate, Fixed)
void TraceAdvanceState(const FilterParamBlock& block);
// displayProc was called to draw this part of a pixel map:
//   "display T,L,B,R at ROW,COL"
void TraceDisplay(const PixelMapRect& rect, int32_t row, int32_t col);

// Appends one line as it stands (the marks of trace_marks_win.h, and the lines of
// other test programs that trace into the same file).
void TraceLine(const char* line);


// The figures of the benchmark: every style and method on one picture, and one
// run at each worker count. `entry` is TimedEntryFor's entry point.
#pragma once

#include <cstdint>
#include <vector>

#include "host/bench/calibration.h"
#include "host/bench/timing.h"
#include "host/images/image.h"

// The figures of one picture size.
struct SizeFigures {
    int32_t rows = 0, cols = 0;
    double copyMs = 0;
    double firstMs = 0;  // the session's first run: its output image in new memory
    RunTime runs[3][3];  // by style, then method
    double Megapixels() const { return double(rows) * cols / 1e6; }
};

// The copy and every style and method on one picture. False after a message.
bool MeasureSize(EntryPoint entry, HostImage image, int32_t runs, SizeFigures* figures);

// Around center, bilinear, at each worker count of `counts`, each followed by the
// machine's loops on as many workers (`loops`).
bool MeasureScaling(EntryPoint entry, HostImage image, const std::vector<int16_t>& counts,
                    int32_t runs, std::vector<RunTime>* times, std::vector<LoopTimes>* loops);

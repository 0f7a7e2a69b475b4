// The limits that say what the filter's speed is worth on this machine: a plain
// copy of the image's bytes, and what the processors give at each worker count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/images/image.h"

// The median time of copying `from` into `to` (as large) on the library's workers,
// in equal parts; 0 when no pool could be made.
double TimeCopy(const PixelBytes& from, PixelBytes* to, int32_t runs);

// Two fixed amounts of arithmetic, each shared equally among the workers, whose
// speed-ups over one worker say what the machine gives at that moment:
// - scalar: eight independent chains of multiplications and shifts, which keep a
//   processor as busy as the kernels' integer steps do;
// - vector: eight independent chains of 128-bit products and sums, as the kernels'
//   and the resampler's SSE2 paths make them. Under a virtual machine, processors
//   that share one core's vector units (or a core) show here and not in the other.
// Other work on the processors (or on those beneath a virtual machine) lowers both,
// and the filter's speed-up with them.
struct LoopTimes {
    double scalarMs = 0;
    double vectorMs = 0;  // 0 where the build has no SSE2
};

// The median times of both loops on the workers now in effect; 0 when no pool
// could be made. About a tenth of a second each on one worker.
LoopTimes TimeLoops(int32_t runs);

// The loops' speed-ups at worker count i over the first; 0 when not timed.
struct LoopSpeedups {
    double scalar = 0;
    double vector = 0;
};
LoopSpeedups LoopSpeedup(const std::vector<LoopTimes>& loops, size_t i);

// 1, 2, 4, ... and every worker.
std::vector<int16_t> WorkerCounts(int16_t all);

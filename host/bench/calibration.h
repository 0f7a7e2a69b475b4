// The limits that say what the filter's speed is worth on this machine: a plain
// copy of the image's bytes, and what the processors give at each worker count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/image.h"

// The median time of copying `from` into `to` (as large) on the library's workers,
// in equal parts; 0 when no pool could be made.
double TimeCopy(const PixelBytes& from, PixelBytes* to, int32_t runs);

// A fixed amount of arithmetic shared equally among the workers: eight independent
// chains of multiplications and shifts, which keep a processor as busy as the
// kernels do. Its speed-up over one worker is what the machine gives at that
// moment: other work on its processors (or, under a virtual machine, on the
// processors beneath) lowers it, and the filter's speed-up with it.
//
// The median time of that loop on the workers now in effect; 0 when no pool could
// be made. About a tenth of a second on one worker.
double TimeLoop(int32_t runs);

// The loop's speed-up at worker count i over the first; 0 when it could not be timed.
double LoopSpeedup(const std::vector<double>& loopMs, size_t i);

// 1, 2, 4, ... and every worker.
std::vector<int16_t> WorkerCounts(int16_t all);

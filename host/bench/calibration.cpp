/*
 * Times plain memory copies and fixed arithmetic loops on the support library's workers, as a
 * yardstick for the filter's own times. TimeCopy and TimeLoops each open a pool, put one share per
 * worker into its parameter slots, run a kernel through PIThreadsDoAll, take the median and end
 * the pool. LoopSpeedup turns loop times into ratios against the first entry, and WorkerCounts
 * supplies the counts to try.
 */
#include "host/bench/calibration.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "boundary/support.h"
#include "host/bench/timing.h"

namespace {

// One worker's part of the plain copy.
struct CopyShare {
    const uint8_t* from;
    uint8_t* to;
    size_t bytes;
};

void CopyKernel(void* params, int16_t) {
    const auto* share = static_cast<const CopyShare*>(params);
    std::memcpy(share->to, share->from, share->bytes);
}

// One worker's share of a loop of TimeLoops.
struct LoopShare {
    uint32_t steps;
    uint32_t result;  // kept, so that the loop is not optimised away
};

void ScalarLoop(void* params, int16_t) {
    auto* share = static_cast<LoopShare*>(params);
    // Each step needs its chain's previous value, so one chain cannot run ahead of itself, while
    // the eight can overlap in the processor.
    uint32_t chains[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (uint32_t i = 0; i < share->steps; ++i)
        for (uint32_t& x : chains) x = (x * 1664525u + 1013904223u) ^ (x >> 13);
    uint32_t result = 0;
    for (uint32_t x : chains) result ^= x;
    share->result = result;
}

#if defined(__SSE2__)
void VectorLoop(void* params, int16_t) {
    auto* share = static_cast<LoopShare*>(params);
    __m128i chains[8];
    for (int k = 0; k < 8; ++k) chains[k] = _mm_set1_epi32(k + 1);
    const __m128i factor = _mm_set1_epi32(1664525), step = _mm_set1_epi32(1013904223);
    // The product is taken on 16-bit lanes, as SSE2 has no 32-bit low multiply; the values matter
    // only as work.
    for (uint32_t i = 0; i < share->steps; ++i)
        for (__m128i& x : chains) x = _mm_add_epi32(_mm_mullo_epi16(x, factor), step);
    uint32_t result = 0;
    for (const __m128i& x : chains) result ^= uint32_t(_mm_cvtsi128_si32(x));
    share->result = result;
}
#endif

// The median time of `steps` of the loop, shared among the workers of `pool`.
double TimeLoop(PIThreadPool pool, PIThreadKernel loop, uint32_t steps, int32_t runs) {
    const int16_t workers = PIThreadsGetNumThreads();
    // The total stays fixed: 30000000 steps on 4 workers are 7500000 each. The loops leave steps
    // unchanged, so one filling serves all the runs.
    for (int16_t i = 0; i < workers; ++i)
        *static_cast<LoopShare*>(PIThreadsGetParamsPtr(pool, i)) = LoopShare{steps / uint32_t(workers), 0};
    std::vector<double> times;
    for (int32_t i = 0; i < runs; ++i) {
        const auto start = BenchClock::now();
        PIThreadsDoAll(0, pool, loop);
        times.push_back(MillisecondsSince(start));
    }
    return Median(times);
}

}  // namespace

double TimeCopy(const PixelBytes& from, PixelBytes* to, int32_t runs) {
    PIThreadPool pool = PIThreadsInit(int32_t(sizeof(CopyShare)));
    if (!pool) return 0;
    const int16_t workers = PIThreadsGetNumThreads();
    // Rounded up to a multiple of 64: 1000 bytes on 4 workers give 256, 256, 256 and 232. For
    // small images the rounding can overshoot, so begin and end are capped at the size and late
    // workers may get nothing.
    const size_t part = (from.size() / size_t(workers) + 63) / 64 * 64;
    for (int16_t i = 0; i < workers; ++i) {
        auto* share = static_cast<CopyShare*>(PIThreadsGetParamsPtr(pool, i));
        const size_t begin = std::min(from.size(), part * size_t(i));
        const size_t end = i == workers - 1 ? from.size() : std::min(from.size(), begin + part);
        *share = CopyShare{from.data() + begin, to->data() + begin, end - begin};
    }
    std::vector<double> times;
    // The pass at -1 is run but not recorded, so the median covers `runs` copies after a warm-up.
    for (int32_t i = -1; i < runs; ++i) {
        const auto start = BenchClock::now();
        PIThreadsDoAll(0, pool, CopyKernel);
        if (i >= 0) times.push_back(MillisecondsSince(start));
    }
    PIThreadsEndThreads(pool);
    return Median(times);
}

LoopTimes TimeLoops(int32_t runs) {
    PIThreadPool pool = PIThreadsInit(int32_t(sizeof(LoopShare)));
    if (!pool) return LoopTimes();
    LoopTimes times;
    times.scalarMs = TimeLoop(pool, ScalarLoop, 30000000, runs);
#if defined(__SSE2__)
    times.vectorMs = TimeLoop(pool, VectorLoop, 20000000, runs);
#endif
    PIThreadsEndThreads(pool);
    return times;
}

// Needs a non-empty list with i inside it. 100 ms at first and 25 ms now give 4; a time of 0 gives
// 0 instead of a division by zero.
LoopSpeedups LoopSpeedup(const std::vector<LoopTimes>& loops, size_t i) {
    const auto over = [](double first, double now) { return first > 0 && now > 0 ? first / now : 0; };
    return LoopSpeedups{over(loops[0].scalarMs, loops[i].scalarMs), over(loops[0].vectorMs, loops[i].vectorMs)};
}

// 6 gives 1, 2, 4, 6 and 8 gives 1, 2, 4, 8: the strict comparison keeps the last count from
// appearing twice.
std::vector<int16_t> WorkerCounts(int16_t all) {
    std::vector<int16_t> counts;
    for (int16_t n = 1; n < all; n = int16_t(n * 2)) counts.push_back(n);
    counts.push_back(all);
    return counts;
}

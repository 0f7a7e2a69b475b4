#include "host/bench/calibration.h"

#include <algorithm>
#include <cstring>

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

// One worker's share of the arithmetic loop of TimeLoop.
struct LoopShare {
    uint32_t steps;
    uint32_t result;  // kept, so that the loop is not optimised away
};

void LoopKernel(void* params, int16_t) {
    auto* share = static_cast<LoopShare*>(params);
    uint32_t chains[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (uint32_t i = 0; i < share->steps; ++i)
        for (uint32_t& x : chains) x = (x * 1664525u + 1013904223u) ^ (x >> 13);
    uint32_t result = 0;
    for (uint32_t x : chains) result ^= x;
    share->result = result;
}

}  // namespace

double TimeCopy(const PixelBytes& from, PixelBytes* to, int32_t runs) {
    PIThreadPool pool = PIThreadsInit(int32_t(sizeof(CopyShare)));
    if (!pool) return 0;
    const int16_t workers = PIThreadsGetNumThreads();
    const size_t part = (from.size() / size_t(workers) + 63) / 64 * 64;
    for (int16_t i = 0; i < workers; ++i) {
        auto* share = static_cast<CopyShare*>(PIThreadsGetParamsPtr(pool, i));
        const size_t begin = std::min(from.size(), part * size_t(i));
        const size_t end = i == workers - 1 ? from.size() : std::min(from.size(), begin + part);
        *share = CopyShare{from.data() + begin, to->data() + begin, end - begin};
    }
    std::vector<double> times;
    for (int32_t i = -1; i < runs; ++i) {
        const auto start = BenchClock::now();
        PIThreadsDoAll(0, pool, CopyKernel);
        if (i >= 0) times.push_back(MillisecondsSince(start));
    }
    PIThreadsEndThreads(pool);
    return Median(times);
}

double TimeLoop(int32_t runs) {
    constexpr uint32_t kSteps = 30000000;
    PIThreadPool pool = PIThreadsInit(int32_t(sizeof(LoopShare)));
    if (!pool) return 0;
    const int16_t workers = PIThreadsGetNumThreads();
    for (int16_t i = 0; i < workers; ++i)
        *static_cast<LoopShare*>(PIThreadsGetParamsPtr(pool, i)) = LoopShare{kSteps / uint32_t(workers), 0};
    std::vector<double> times;
    for (int32_t i = 0; i < runs; ++i) {
        const auto start = BenchClock::now();
        PIThreadsDoAll(0, pool, LoopKernel);
        times.push_back(MillisecondsSince(start));
    }
    PIThreadsEndThreads(pool);
    return Median(times);
}

double LoopSpeedup(const std::vector<double>& loopMs, size_t i) {
    return loopMs[0] > 0 && loopMs[i] > 0 ? loopMs[0] / loopMs[i] : 0;
}

std::vector<int16_t> WorkerCounts(int16_t all) {
    std::vector<int16_t> counts;
    for (int16_t n = 1; n < all; n = int16_t(n * 2)) counts.push_back(n);
    counts.push_back(all);
    return counts;
}

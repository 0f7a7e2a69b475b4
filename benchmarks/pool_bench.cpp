// One PIThreadsDoAll round trip with a kernel that does next to nothing: the cost of
// waking the workers and waiting for them. "busy" runs back to back, as a tile's
// kernel and planes do; "after idle" waits 5 ms first, long enough for the helpers
// to fall asleep. Argument: the worker count (0: the library's default).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <thread>

#include "boundary/support.h"

namespace {

void TouchBlock(void* params, int16_t index) { *static_cast<int32_t*>(params) += index; }

// A pool of the benchmark's worker count; null (and the benchmark marked failed)
// when it cannot be made.
PIThreadPool OpenPool(benchmark::State& state) {
    SupportSetThreadCount(int16_t(state.range(0)));
    PIThreadPool pool = PIThreadsInit(64);
    if (!pool) state.SkipWithError("no pool");
    return pool;
}

void ClosePool(benchmark::State& state, PIThreadPool pool) {
    state.counters["workers"] = PIThreadsGetNumThreads();
    PIThreadsEndThreads(pool);
    SupportSetThreadCount(0);
}

void BM_DoAllBusy(benchmark::State& state) {
    PIThreadPool pool = OpenPool(state);
    if (!pool) return;
    for (auto _ : state) PIThreadsDoAll(0, pool, TouchBlock);
    ClosePool(state, pool);
}

void BM_DoAllAfterIdle(benchmark::State& state) {
    PIThreadPool pool = OpenPool(state);
    if (!pool) return;
    for (auto _ : state) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const auto start = std::chrono::steady_clock::now();
        PIThreadsDoAll(0, pool, TouchBlock);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    ClosePool(state, pool);
}

}  // namespace

BENCHMARK(BM_DoAllBusy)->ArgName("workers")->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DoAllAfterIdle)->ArgName("workers")->Arg(1)->Arg(0)->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();

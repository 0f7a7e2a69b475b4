// The speed of the final run: ProcessTile walking the 256 x 256 tiles of a
// 4000 x 3000 RGB image, for each style, with the pool at one worker and at all
// of them. Prints output pixels per second (kernels and resampling together).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "boundary/entry.h"
#include "engine/engine.h"

namespace {

constexpr int16_t kRows = 3000, kCols = 4000, kPlanes = 3;

uint8_t NeverStop() { return 0; }
void IgnoreProgress(int32_t, int32_t) {}

// A run after Start, as the host and the module leave it: tables, source map, pool.
class TileRun {
public:
    TileRun(WaveStyle type, int16_t workers) : input_(size_t(kRows) * kCols * kPlanes), output_(input_.size()) {
        for (size_t i = 0; i < input_.size(); ++i) input_[i] = uint8_t(i * 31 + i / 4093);
        block_.abortProc = NeverStop;
        block_.progressProc = IgnoreProgress;
        block_.filterRect = HostRect{0, 0, kRows, kCols};
        block_.inputRect = block_.filterRect;
        block_.inputRate = block_.maskRate = kFixedOne;
        block_.inputData = input_.data();
        block_.inputStride = kCols * kPlanes;
        block_.inputLastPlane = block_.outputLastPlane = kPlanes - 1;
        block_.outputStride = kCols * kPlanes;

        globals_ = reinterpret_cast<FilterGlobals*>(NewPtr(sizeof(FilterGlobals)));
        std::memset(static_cast<void*>(globals_), 0, sizeof(FilterGlobals));
        InitGlobals(globals_);
        globals_->hostBlock = &block_;
        globals_->Amount = 10;
        globals_->Ridges = 5;
        globals_->Type = type;
        globals_->interpMethod = kInterpBilinear;
        globals_->rows = kRows;
        globals_->cols = kCols;
        globals_->tileRows = globals_->tileCols = kTileSide;
        globals_->totalrows = kRows * kCols;
        globals_->sourceMap = reinterpret_cast<SourcePoint*>(NewPtr(kTileSide * kTileSide * sizeof(SourcePoint)));
        BuildTables(globals_);
        SupportSetThreadCount(workers);
        globals_->threadPool = PIThreadsInit(sizeof(KernelParams));
        FirstTile();
    }

    ~TileRun() {
        PIThreadsEndThreads(globals_->threadPool);
        DisposeTables(globals_);
        DisposePtr(reinterpret_cast<Ptr>(globals_->sourceMap));
        DisposePtr(reinterpret_cast<Ptr>(globals_));
        SupportSetThreadCount(0);
    }

    bool Ready() const { return globals_->threadPool && globals_->sourceMap && globals_->resultCode == resultOK; }

    // One Continue call; returns the pixels of the tile. The walk starts again
    // after the last tile.
    int64_t NextTile() {
        if (EmptyRect(&block_.outputRect)) {
            block_.inputRect = block_.filterRect;
            FirstTile();
        }
        const HostRect& out = block_.outputRect;
        block_.outputData = output_.data() + out.top * block_.outputStride + out.left * kPlanes;
        const int64_t pixels = int64_t(out.bottom - out.top) * (out.right - out.left);
        ProcessTile(globals_);
        return pixels;
    }

private:
    void FirstTile() {
        block_.outputRect = HostRect{0, 0, int16_t(kTileSide), int16_t(kTileSide)};
        globals_->progressDone = 0;
    }

    FilterParamBlock block_{};
    FilterGlobals* globals_ = nullptr;
    std::vector<uint8_t> input_, output_;
};

void BM_ProcessTile(benchmark::State& state) {
    TileRun run(WaveStyle(state.range(0)), int16_t(state.range(1)));
    if (!run.Ready()) {
        state.SkipWithError("the run could not be set up");
        return;
    }
    int64_t pixels = 0;
    for (auto _ : state) pixels += run.NextTile();
    state.counters["pixels/s"] = benchmark::Counter(double(pixels), benchmark::Counter::kIsRate);
    state.counters["workers"] = PIThreadsGetNumThreads();
}

// Type 0 to 2; workers 1, and 0 for all of the machine's.
void StylesAndPools(benchmark::internal::Benchmark* bench) {
    bench->ArgNames({"type", "workers"});
    for (int type = 0; type < 3; ++type)
        for (int workers : {1, 0}) bench->Args({type, workers});
}

}  // namespace

BENCHMARK(BM_ProcessTile)->Apply(StylesAndPools)->UseRealTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

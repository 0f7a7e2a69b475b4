// Interpolate2D at the filter's working size: 256 x 256 output tiles of a 3-plane
// image, sampling a 4000 x 3000 input through a rippled map (source positions a few
// to some tens of pixels from their output pixels), one call per plane.
// Arguments: the method, the worker count (0: the library's default), and whether
// the loops beyond SSE2 may be taken (1: AVX2 where the processor has it).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "boundary/support.h"

namespace {

constexpr int32_t kInRows = 3000, kInCols = 4000, kPlanes = 3, kTile = 256;
constexpr int32_t kTiles = 12;  // spread over the image, used in turn

struct Scene {
    std::vector<uint8_t> input;
    std::vector<std::vector<SourcePoint>> maps;  // one per tile
    std::vector<uint8_t> output;
};

// A smooth photograph-like picture and rippled maps around the image's centre.
const Scene& TheScene() {
    static const Scene* scene = [] {
        auto* s = new Scene;
        s->input.resize(size_t(kInRows) * kInCols * kPlanes);
        for (int32_t r = 0; r < kInRows; ++r)
            for (int32_t c = 0; c < kInCols; ++c)
                for (int32_t k = 0; k < kPlanes; ++k)
                    s->input[(size_t(r) * kInCols + c) * kPlanes + k] =
                        uint8_t(128 + 60 * std::sin(r * 0.013 + k) + 60 * std::cos(c * 0.021 - k) +
                                ((r * 7 + c * 13 + k) % 9));
        const double centreRow = kInRows / 2.0, centreCol = kInCols / 2.0;
        const double largest = std::hypot(centreRow, centreCol);
        for (int32_t t = 0; t < kTiles; ++t) {
            const int32_t top = (t % 4) * 900 + 100, left = (t / 4) * 1300 + 200;
            std::vector<SourcePoint> map;
            map.reserve(size_t(kTile) * kTile);
            for (int32_t y = 0; y < kTile; ++y) {
                for (int32_t x = 0; x < kTile; ++x) {
                    const double dy = top + y - centreRow, dx = left + x - centreCol;
                    const double radius = std::hypot(dx, dy);
                    const double angle = 0.02 * std::sin(radius / largest * 5 * 2 * M_PI);
                    const double sy = dx * std::sin(angle) + dy * std::cos(angle) + centreRow;
                    const double sx = dx * std::cos(angle) - dy * std::sin(angle) + centreCol;
                    map.push_back({Fixed(std::lround(sy * 65536)), Fixed(std::lround(sx * 65536))});
                }
            }
            s->maps.push_back(std::move(map));
        }
        s->output.resize(size_t(kTile) * kTile * kPlanes);
        return s;
    }();
    return *scene;
}

void BM_Interpolate2D(benchmark::State& state) {
    const auto method = int16_t(state.range(0));
    const int16_t workers = SupportSetThreadCount(int16_t(state.range(1)));
    if (SupportSetWideLoops(uint8_t(state.range(2))) != state.range(2)) {
        state.SkipWithError("the processor has no AVX2");
        SupportSetWideLoops(1);
        return;
    }
    const Scene& scene = TheScene();
    auto* output = const_cast<uint8_t*>(scene.output.data());
    int32_t tile = 0;
    for (auto _ : state) {
        const SourcePoint* map = scene.maps[size_t(tile)].data();
        for (int32_t k = 0; k < kPlanes; ++k)
            Interpolate2D(nullptr, map, scene.input.data() + k, output + k, kTile, kTile, kInCols * kPlanes,
                          kPlanes, kTile * kPlanes, kPlanes, HostRect{0, 0, int16_t(kInRows), int16_t(kInCols)}, 0,
                          int16_t(kInCols), method);
        benchmark::DoNotOptimize(output);
        tile = (tile + 1) % kTiles;
    }
    state.counters["workers"] = workers;
    state.counters["pixels"] = benchmark::Counter(double(state.iterations()) * kTile * kTile,
                                                  benchmark::Counter::kIsRate);
    SupportSetThreadCount(0);
    SupportSetWideLoops(1);
}

}  // namespace

BENCHMARK(BM_Interpolate2D)
    ->ArgNames({"method", "workers", "wide"})
    ->ArgsProduct({{kInterpNearest, kInterpBilinear, kInterpBicubic}, {1, 0}, {1, 0}})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();

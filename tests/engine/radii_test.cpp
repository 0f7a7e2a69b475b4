// The kernels' radii made in place against the library's Hypot, for every leg a
// kernel can pass it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/radii.h"

namespace {

// Fixed offsets whose legs (dx >> 13) run over every int16 value, each with other
// low bits below the leg's, and offsets beyond the int16 legs, which Hypot's int16
// argument wraps.
std::vector<Fixed> EveryLeg() {
    std::vector<Fixed> dx;
    for (int32_t a = -32768; a <= 32767; ++a) dx.push_back(Fixed(uint32_t(a) << 13 | uint32_t(a * 2654435761u) >> 19));
    for (int64_t d : {int64_t(1) << 28, (int64_t(1) << 28) + 12345, int64_t(INT32_MAX), int64_t(INT32_MIN),
                      -(int64_t(1) << 28) - 7, int64_t(40000) << 13})
        dx.push_back(Fixed(d));
    return dx;
}

TEST(Radii, TheKernelsRadiiAreTheLibrarysHypotForEveryLeg) {
    alignas(16) uint8_t storage[kHypotStorageBytes];
    InitHypotTable(storage);
    const std::vector<Fixed> dx = EveryLeg();
    // Row legs: the centre row, small ones, the largest of the 16-bit rectangles,
    // the int16 extremes and values that the int16 argument wraps.
    const int32_t kRowLegs[] = {0, 1, -1, 8, -8, 4099, 23168, -23168, 32767, -32768, 40000, -98765};
    // Limits: the largest 16-bit maxrad, a typical one, a small one and 0.
    const int32_t kLimits[] = {32767, 28284, 100, 0};
    // Run lengths that end on every lane of the two-at-a-time loop and beside it.
    const int32_t kRuns[] = {1, 2, 3, 4, 5, 7, 64};
    std::vector<int32_t> inPlace(dx.size()), byCalls(dx.size());
    for (int32_t dy8 : kRowLegs)
        for (int32_t maxrad : kLimits)
            for (int32_t run : kRuns) {
                SCOPED_TRACE(testing::Message() << "dy8 " << dy8 << ", maxrad " << maxrad << ", runs of " << run);
                for (size_t at = 0; at < dx.size(); at += size_t(run)) {
                    const int32_t count = int32_t(std::min(dx.size() - at, size_t(run)));
                    radii::OfRow(storage, dx.data() + at, count, dy8, maxrad, inPlace.data() + at);
                    radii::ByCalls(storage, dx.data() + at, count, dy8, maxrad, byCalls.data() + at);
                }
                for (size_t i = 0; i < dx.size(); ++i) ASSERT_EQ(inPlace[i], byCalls[i]) << "dx " << dx[i];
            }
}

}  // namespace

// The resampler's fast paths (pixels of 1, 3 or 4 bytes with bounds at the input's
// first pixel, as the filter calls it) write the bytes of its general path at every
// position, inside, on the edges and beyond them, for every plane of the pixel; and
// they read nothing past the input (the buffers below end at its last byte, which
// AddressSanitizer watches in the native build).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "boundary/support.h"

namespace {

struct Lcg {
    uint32_t state;
    uint32_t Next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
};

constexpr int16_t kRows = 23, kCols = 37;

// Positions over the whole input and a few pixels around it, with every kind of
// fraction: whole pixels, halves, and arbitrary ones.
std::vector<SourcePoint> Positions(uint32_t seed, int32_t count) {
    Lcg lcg{seed};
    std::vector<SourcePoint> points;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t row = int32_t(lcg.Next() % ((kRows + 8) * 4)) - 16;  // quarter pixels
        const int32_t col = int32_t(lcg.Next() % ((kCols + 8) * 4)) - 16;
        const int32_t kind = int32_t(lcg.Next() % 3);
        const Fixed fraction = kind == 0 ? 0 : kind == 1 ? 0x8000 : Fixed(lcg.Next() & 0xFFFF);
        points.push_back({row * 0x4000 + fraction, col * 0x4000 + (fraction ^ 0x5A5A)});
    }
    return points;
}

struct Layout {
    const char* name;
    int32_t step;  // bytes per pixel, as many in the input and the output
};
const Layout kLayouts[] = {{"gray", 1}, {"RGB", 3}, {"RGBA", 4}};
const int16_t kMethods[] = {kInterpNearest, kInterpBilinear, kInterpBicubic};

TEST(ResamplerFastPaths, WriteTheGeneralPathsBytesAndReadOnlyTheInput) {
    constexpr int32_t kOutRows = 16, kOutCols = 41;  // not a multiple of four
    for (const Layout& layout : kLayouts) {
        SCOPED_TRACE(layout.name);
        const int32_t step = layout.step;
        // The fast path's input: exactly rows x cols pixels, nothing after the last.
        std::vector<uint8_t> exact(size_t(kRows) * kCols * size_t(step));
        Lcg lcg{uint32_t(step)};
        for (uint8_t& b : exact) b = uint8_t(lcg.Next());
        // The general path's: the same pixels one row and one column in, so that its
        // bounds (1, 1, rows + 1, cols + 1) do not start at the buffer's first pixel.
        const int32_t framedCols = kCols + 1;
        std::vector<uint8_t> framed(size_t(kRows + 1) * framedCols * size_t(step), 0xA5);
        for (int32_t r = 0; r < kRows; ++r)
            for (int32_t c = 0; c < kCols * step; ++c)
                framed[size_t((r + 1) * framedCols * step + step + c)] = exact[size_t(r * kCols * step + c)];

        const std::vector<SourcePoint> points = Positions(77, kOutRows * kOutCols);
        std::vector<SourcePoint> shifted = points;
        for (SourcePoint& p : shifted) p = {p.row + kFixedOne, p.col + kFixedOne};
        for (int16_t method : kMethods) {
            SCOPED_TRACE(method);
            for (int32_t plane = 0; plane < step; ++plane) {
                SCOPED_TRACE(plane);
                std::vector<uint8_t> fast(size_t(kOutRows) * kOutCols * size_t(step), 0xEE);
                std::vector<uint8_t> general(fast.size(), 0xEE);
                Interpolate2D(nullptr, points.data(), exact.data() + plane, fast.data() + plane, kOutRows, kOutCols,
                              kCols * step, step, kOutCols * step, step, HostRect{0, 0, kRows, kCols}, 0, kCols,
                              method);
                Interpolate2D(nullptr, shifted.data(), framed.data() + plane, general.data() + plane, kOutRows,
                              kOutCols, framedCols * step, step, kOutCols * step, step,
                              HostRect{1, 1, kRows + 1, kCols + 1}, 0, kCols, method);
                ASSERT_EQ(fast, general);
            }
        }
    }
}

}  // namespace

// The resampler: integer positions copy the input, positions outside take the edge,
// each method gives the values worked out by hand, planes and strides are honoured,
// and the bytes written are the same in every build, for every worker count and
// with or without the loops beyond SSE2.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "boundary/support.h"

namespace {

// Converts pixels to 16.16 fixed point: Px(2.5) is 2.5 * 65536 = 163840, or 0x28000. A value that
// is not a multiple of 1/65536 would be cut toward zero, and 32768 pixels or more would not fit in
// 32 bits.
constexpr Fixed Px(double pixels) { return Fixed(pixels * 65536); }  // exact for the values used

struct MethodCase {
    const char* name;
    int16_t method;
};
const MethodCase kMethods[] = {
    {"nearest", kInterpNearest}, {"bilinear", kInterpBilinear}, {"bicubic", kInterpBicubic}};

// A deterministic stream of numbers, the same in every build.
struct Lcg {
    uint32_t state;
    // The low byte is dropped because the low bits of a generator modulo 2^32 repeat after short
    // cycles. What remains is below 2^24 = 16777216, well above the moduli the tests take of it.
    uint32_t Next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
};

// One packed plane.
struct Gray {
    int16_t rows, cols;
    std::vector<uint8_t> pixels;
    // Rows follow one another without padding, so the stride equals cols. Nothing is checked here:
    // r and c must lie inside the image.
    uint8_t At(int r, int c) const { return pixels[size_t(r * cols + c)]; }
};

Gray RandomGray(int16_t rows, int16_t cols, uint32_t seed) {
    Gray image{rows, cols, std::vector<uint8_t>(size_t(rows * cols))};
    Lcg lcg{seed};
    for (uint8_t& p : image.pixels) p = uint8_t(lcg.Next());
    return image;
}

// 20 + 5 row + 10 col: a linear ramp in both axes.
Gray Ramp() {
    Gray image{8, 8, std::vector<uint8_t>(64)};
    // The largest value is 20 + 35 + 70 = 125, in the last corner, so the sum never wraps in its
    // byte.
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) image.pixels[size_t(r * 8 + c)] = uint8_t(20 + 5 * r + 10 * c);
    return image;
}

// The image sampled at `points`, written as one output row.
std::vector<uint8_t> SampleAt(const Gray& image, const std::vector<SourcePoint>& points, int16_t method) {
    // A byte the resampler fails to write shows up as 0xEE rather than as a plausible zero.
    std::vector<uint8_t> out(points.size(), 0xEE);
    const int32_t n = int32_t(points.size());
    // The map holds one source position per output pixel, here for 1 row of n columns. The input
    // stride is the column count and both plane steps are 1. The bounds are top, left, bottom,
    // right, the last two exclusive.
    Interpolate2D(nullptr, points.data(), image.pixels.data(), out.data(), 1, n, image.cols, 1, n, 1,
                  HostRect{0, 0, image.rows, image.cols}, 0, image.cols, method);
    return out;
}

uint8_t SampleOne(const Gray& image, Fixed row, Fixed col, int16_t method) {
    return SampleAt(image, {{row, col}}, method)[0];
}

TEST(Interpolate2D, IntegerPositionsCopyTheInput) {
    const Gray image = RandomGray(7, 9, 11);
    std::vector<SourcePoint> points;
    // The positions run from the last pixel back to the first, so out[0] must be At(6, 8). A
    // resampler that ignored the map and copied straight through would fail.
    for (int r = image.rows - 1; r >= 0; --r)
        for (int c = image.cols - 1; c >= 0; --c) points.push_back({r * kFixedOne, c * kFixedOne});
    for (const MethodCase& m : kMethods) {
        SCOPED_TRACE(m.name);
        const std::vector<uint8_t> out = SampleAt(image, points, m.method);
        for (size_t i = 0; i < points.size(); ++i)
            ASSERT_EQ(out[i], image.At(points[i].row >> 16, points[i].col >> 16)) << "point " << i;
    }
}

// A position beyond an edge (far enough that no tap is inside) samples as the
// position moved onto that edge, axis by axis.
struct EdgeCase {
    const char* name;
    SourcePoint outside, onEdge;
};

TEST(Interpolate2D, PositionsBeyondAnEdgeSampleTheEdge) {
    const Gray image = RandomGray(6, 8, 5);
    // The bounds are exclusive, so the edge samples of a 6 x 8 image lie at row 5 and column 7.
    // The cases beyond one edge keep a fraction on the other axis, which shows that the two axes
    // are clamped independently. INT32_MIN and INT32_MAX are there because adding half a pixel or
    // a tap offset to such a position before clamping it can overflow 32 bits.
    const Fixed lastRow = Px(5), lastCol = Px(7);
    const EdgeCase cases[] = {
        {"above", {Px(-3.25), Px(2.5)}, {0, Px(2.5)}},
        {"below", {Px(13.75), Px(2.5)}, {lastRow, Px(2.5)}},
        {"left", {Px(3.5), Px(-2.75)}, {Px(3.5), 0}},
        {"right", {Px(3.5), Px(9.5)}, {Px(3.5), lastCol}},
        {"far above", {INT32_MIN, Px(1.25)}, {0, Px(1.25)}},
        {"far below", {INT32_MAX, Px(1.25)}, {lastRow, Px(1.25)}},
        {"far left", {Px(2.75), INT32_MIN}, {Px(2.75), 0}},
        {"far right", {Px(2.75), INT32_MAX}, {Px(2.75), lastCol}},
        {"top left corner", {INT32_MIN, INT32_MIN}, {0, 0}},
        {"top right corner", {INT32_MIN, INT32_MAX}, {0, lastCol}},
        {"bottom left corner", {INT32_MAX, INT32_MIN}, {lastRow, 0}},
        {"bottom right corner", {INT32_MAX, INT32_MAX}, {lastRow, lastCol}},
    };
    for (const MethodCase& m : kMethods) {
        for (const EdgeCase& c : cases) {
            SCOPED_TRACE(std::string(m.name) + ", " + c.name);
            EXPECT_EQ(SampleOne(image, c.outside.row, c.outside.col, m.method),
                      SampleOne(image, c.onEdge.row, c.onEdge.col, m.method));
        }
    }
    // The table compares one call with another, so a mistake common to both would go unseen. This
    // check ties a far corner to a real pixel: bottom row, first column.
    EXPECT_EQ(SampleOne(image, INT32_MAX, INT32_MIN, kInterpBicubic), image.At(5, 0));
}

struct ValueCase {
    const char* name;
    int image;  // index into the images below
    int16_t method;
    Fixed row, col;
    uint8_t expected;
};

TEST(Interpolate2D, MethodsGiveTheValuesWorkedOutByHand) {
    // The 2 x 2 image gives simple averages, the pair 10 and 21 has a midpoint of 15.5 to test
    // rounding, and the step makes the negative bicubic weights visible.
    const Gray images[] = {
        {2, 2, {10, 20, 30, 40}},
        {1, 2, {10, 21}},
        {1, 6, {0, 0, 0, 255, 255, 255}},  // a step
        Ramp(),
    };
    // Nearest adds 0x8000 and drops the fraction: 0x7FFF becomes 0xFFFF, pixel 0, while 0x8000
    // becomes 0x10000, pixel 1. Bilinear at 0.25 gives 10 * 0.75 + 20 * 0.25 = 12.5, rounded to
    // 13. Bicubic uses the pixels from one before the whole position to two after it. At 2.25 on
    // the step, the two pixels of 255 weigh 0.2265625 and -0.0234375, which gives 51.8, so 52. At
    // 1.75 the single 255 weighs about -0.07, giving roughly -18, clamped to 0; at 3.25 the sum is
    // about 273, clamped to 255.
    const ValueCase cases[] = {
        {"nearest just below a half", 0, kInterpNearest, 0, 0x7FFF, 10},
        {"nearest takes halves up", 0, kInterpNearest, 0, 0x8000, 20},
        {"nearest half a row down", 0, kInterpNearest, 0x8000, 0x7FFF, 30},
        {"nearest half a pixel before the first", 0, kInterpNearest, -0x8000, -0x8000, 10},
        {"bilinear halfway along a row", 0, kInterpBilinear, 0, Px(0.5), 15},
        {"bilinear in the middle", 0, kInterpBilinear, Px(0.5), Px(0.5), 25},
        {"bilinear a quarter along, rounded up", 0, kInterpBilinear, 0, Px(0.25), 13},
        {"bilinear three quarters down", 0, kInterpBilinear, Px(0.75), 0, 25},
        {"bilinear halfway along the last row", 0, kInterpBilinear, Px(1), Px(0.5), 35},
        {"bilinear rounds a half up", 1, kInterpBilinear, 0, Px(0.5), 16},
        {"bicubic halfway up a step", 2, kInterpBicubic, 0, Px(2.5), 128},
        {"bicubic a quarter up a step", 2, kInterpBicubic, 0, Px(2.25), 52},
        {"bicubic undershoot clamped to 0", 2, kInterpBicubic, 0, Px(1.75), 0},
        {"bicubic overshoot clamped to 255", 2, kInterpBicubic, 0, Px(3.25), 255},
        {"bicubic on a ramp, halves", 3, kInterpBicubic, Px(2.5), Px(3.5), 68},
        {"bicubic on a ramp, quarters", 3, kInterpBicubic, Px(2.25), Px(3.75), 69},
        {"bicubic on a ramp, eighths", 3, kInterpBicubic, Px(4.125), Px(1.5), 56},
        {"bicubic on a ramp, one axis", 3, kInterpBicubic, Px(3), Px(4.5), 80},
        {"bilinear on a ramp, quarters", 3, kInterpBilinear, Px(2.25), Px(3.75), 69},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SampleOne(images[c.image], c.row, c.col, c.method), c.expected);
    }
}

TEST(Interpolate2D, BicubicReproducesARampEverywhereInside) {
    const Gray ramp = Ramp();
    // From 1 to 5 the four taps stay within rows and columns 0 to 7: at 1 they are 0 to 3, at 5
    // they are 4 to 7. Taps beyond the image would repeat the edge and bend the ramp. The step
    // 0x1000 is 1/16 of a pixel, so the shifts by 12 below lose nothing.
    for (Fixed row = Px(1); row <= Px(5); row += 0x1000) {
        for (Fixed col = Px(1); col <= Px(5); col += 0x1000) {
            // 20 + 5 row + 10 col, rounded half up, in 1/16 of a pixel.
            const int32_t sixteenths = 20 * 16 + 5 * (row >> 12) + 10 * (col >> 12);
            // At row 1.5, column 1 the sum is 320 + 5 * 24 + 10 * 16 = 600, and (600 + 8) / 16 =
            // 38, which is 37.5 rounded up.
            ASSERT_EQ(SampleOne(ramp, row, col, kInterpBicubic), (sixteenths + 8) / 16)
                << "at " << row / 65536.0 << ", " << col / 65536.0;
        }
    }
}

TEST(Interpolate2D, UnknownMethodsSampleBilinearly) {
    const Gray image = RandomGray(5, 5, 3);
    // The last point lies outside the image on both axes, so the fallback is compared at the edges
    // as well as inside.
    const std::vector<SourcePoint> points = {{Px(1.25), Px(2.5)}, {Px(3.75), Px(0.125)}, {Px(-1), Px(6.5)}};
    const std::vector<uint8_t> bilinear = SampleAt(image, points, kInterpBilinear);
    EXPECT_EQ(SampleAt(image, points, 3), bilinear);
    EXPECT_EQ(SampleAt(image, points, -1), bilinear);
}

TEST(Interpolate2D, EmptyBoundsOrMissingBuffersWriteNothing) {
    const Gray image = RandomGray(4, 4, 9);
    const SourcePoint points[2] = {{0, 0}, {Px(1.5), Px(2.5)}};
    struct EmptyCase {
        const char* name;
        HostRect bounds;
        int32_t rows, cols;
        bool withMap, withInput;
    };
    // Apart from its one defect, a case is a valid call. The strides passed below stay at 4 and 2
    // even where the bounds or the counts are empty, so the refusal has to come from the bounds,
    // the counts or the null pointer.
    const EmptyCase cases[] = {
        {"no input rows", {0, 0, 0, 4}, 1, 2, true, true},
        {"no input columns", {0, 0, 4, 0}, 1, 2, true, true},
        {"bounds upside down", {3, 0, 1, 4}, 1, 2, true, true},
        {"no output rows", {0, 0, 4, 4}, 0, 2, true, true},
        {"negative output columns", {0, 0, 4, 4}, 1, -2, true, true},
        {"no map", {0, 0, 4, 4}, 1, 2, false, true},
        {"no input", {0, 0, 4, 4}, 1, 2, true, false},
    };
    for (const EmptyCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (const MethodCase& m : kMethods) {
            uint8_t out[2] = {0xEE, 0xEE};
            Interpolate2D(nullptr, c.withMap ? points : nullptr, c.withInput ? image.pixels.data() : nullptr,
                          out, c.rows, c.cols, 4, 1, 2, 1, c.bounds, 0, 4, m.method);
            EXPECT_EQ(out[0], 0xEE);
            EXPECT_EQ(out[1], 0xEE);
        }
    }
}

// A 3-plane input with padded rows, sampled plane by plane into a 4-plane output
// with padded rows: each plane matches that plane sampled on its own, and the
// fourth plane and the padding stay untouched.
TEST(Interpolate2D, EveryPlaneOfInterleavedBuffersWithPaddedRows) {
    constexpr int16_t kRows = 5, kCols = 6, kInPlanes = 3;
    // The strides are 6 * 3 + 5 = 23 and 3 * 4 + 7 = 19 bytes, neither a multiple of its plane
    // count. A stride worked out from columns and planes instead of the one passed would therefore
    // land on wrong bytes.
    constexpr int32_t kInStride = kCols * kInPlanes + 5;
    constexpr int32_t kOutRows = 4, kOutCols = 3, kOutPlanes = 4, kOutStride = kOutCols * kOutPlanes + 7;
    std::vector<uint8_t> input(size_t(kRows * kInStride));
    Lcg lcg{21};
    // The padding gets random bytes too, so a tap that strays into it is likely to change the
    // result.
    for (uint8_t& b : input) b = uint8_t(lcg.Next());
    std::vector<SourcePoint> points;
    // Rows fall in [-2, 7) and columns in [-2, 8), so the map also reaches beyond the 5 x 6 image.
    // The cast to Fixed comes before the subtraction, which lets the result go negative. Braces
    // evaluate left to right, so the row is drawn first.
    for (int i = 0; i < kOutRows * kOutCols; ++i)
        points.push_back({Fixed(lcg.Next() % uint32_t(Px(9))) - Px(2), Fixed(lcg.Next() % uint32_t(Px(10))) - Px(2)});

    for (const MethodCase& m : kMethods) {
        SCOPED_TRACE(m.name);
        std::vector<uint8_t> output(size_t(kOutRows * kOutStride), 0xAA);
        // A plane is chosen by moving both start pointers by k bytes; the plane steps of 3 and 4
        // then stay on it. All planes are written before the checks, so one that spills into
        // another is noticed.
        for (int k = 0; k < kInPlanes; ++k)
            Interpolate2D(nullptr, points.data(), input.data() + k, output.data() + k, kOutRows, kOutCols,
                          kInStride, kInPlanes, kOutStride, kOutPlanes, HostRect{0, 0, kRows, kCols}, 0,
                          kCols, m.method);
        for (int k = 0; k < kInPlanes; ++k) {
            Gray plane{kRows, kCols, {}};
            for (int r = 0; r < kRows; ++r)
                for (int c = 0; c < kCols; ++c) plane.pixels.push_back(input[size_t(r * kInStride + c * kInPlanes + k)]);
            const std::vector<uint8_t> expected = SampleAt(plane, points, m.method);
            // Point 7 of plane 1 is output row 2, column 1: 2 * 19 + 1 * 4 + 1 = byte 43.
            for (int i = 0; i < kOutRows * kOutCols; ++i)
                EXPECT_EQ(output[size_t(i / kOutCols * kOutStride + i % kOutCols * kOutPlanes + k)], expected[size_t(i)])
                    << "plane " << k << ", point " << i;
        }
        for (int r = 0; r < kOutRows; ++r) {
            for (int b = 0; b < kOutStride; ++b) {
                // Of the 19 bytes in a row, 12 to 18 are padding and 3, 7 and 11 belong to the
                // fourth plane.
                if (b >= kOutCols * kOutPlanes || b % kOutPlanes == 3) {
                    EXPECT_EQ(output[size_t(r * kOutStride + b)], 0xAA) << "row " << r << ", byte " << b;
                }
            }
        }
    }
}

// A fixed pseudo-random 3-plane image and map, large enough to be shared among
// the workers: the bytes of each method are pinned.
uint32_t Checksum(int16_t method) {
    constexpr int16_t kRows = 61, kCols = 47, kPlanes = 3;
    constexpr int32_t kOutRows = 96, kOutCols = 128;
    Lcg lcg{2024};
    std::vector<uint8_t> input(size_t(kRows * kCols * kPlanes));
    for (uint8_t& b : input) b = uint8_t(lcg.Next());
    std::vector<SourcePoint> map(size_t(kOutRows * kOutCols));
    // Three numbers are drawn per point, whether or not the column is made whole. The order and
    // number of draws, the seed and the sizes are all part of the pinned values, so changing one
    // of them changes the checksums.
    for (SourcePoint& p : map) {
        p.row = Fixed(lcg.Next() % uint32_t(Px(kRows + 8))) - Px(4);
        p.col = Fixed(lcg.Next() % uint32_t(Px(kCols + 8))) - Px(4);
        // Clearing the low 16 bits rounds down, also below zero: -0.25 becomes -1.
        if (lcg.Next() % 8 == 0) p.col &= ~0xFFFF;  // some whole columns
    }
    std::vector<uint8_t> output(size_t(kOutRows * kOutCols * kPlanes));
    for (int k = 0; k < kPlanes; ++k)
        Interpolate2D(nullptr, map.data(), input.data() + k, output.data() + k, kOutRows, kOutCols,
                      kCols * kPlanes, kPlanes, kOutCols * kPlanes, kPlanes, HostRect{0, 0, kRows, kCols}, 0,
                      kCols, method);
    uint32_t hash = 2166136261u;  // FNV-1a
    for (uint8_t b : output) hash = (hash ^ b) * 16777619u;
    return hash;
}

TEST(Interpolate2D, PinnedChecksumsForEveryWorkerCountAndLoop) {
    // Indexed by the method's constant, not by its place in kMethods, so the constants must stay
    // within 0 to 2.
    const uint32_t pinned[] = {328202465u, 2501089411u, 2793831072u};
    for (bool wide : {true, false}) {
        // The call returns the setting now in force. Where the wide loops cannot be turned on,
        // that pass is skipped and the plain loops are still checked.
        if (SupportSetWideLoops(wide) != wide) continue;  // no AVX2 here
        for (int16_t workers : {1, 3, 0}) {
            SCOPED_TRACE(testing::Message() << (wide ? "wide loops" : "plain loops") << ", workers " << workers);
            SupportSetThreadCount(workers);
            for (const MethodCase& m : kMethods) EXPECT_EQ(Checksum(m.method), pinned[m.method]) << m.name;
        }
    }
    // Both settings outlive the test, so the defaults are put back for whatever runs next in this
    // process.
    SupportSetThreadCount(0);
    SupportSetWideLoops(1);
}

// Called from inside a pool's kernel, the resampler runs on its own thread and
// gives the same bytes.
struct NestedCall {
    const std::vector<SourcePoint>* map;
    const Gray* image;
    uint8_t output[64 * 64];
};

void SampleInsideKernel(void* params, int16_t) {
    // The worker's block holds just a pointer to its NestedCall, hence the double indirection.
    auto* call = *static_cast<NestedCall**>(params);
    Interpolate2D(nullptr, call->map->data(), call->image->pixels.data(), call->output, 64, 64, call->image->cols,
                  1, 64, 1, HostRect{0, 0, call->image->rows, call->image->cols}, 0, call->image->cols,
                  kInterpBicubic);
}

TEST(Interpolate2D, InsideAPoolKernel) {
    const Gray image = RandomGray(40, 30, 77);
    std::vector<SourcePoint> map;
    Lcg lcg{5};
    for (int i = 0; i < 64 * 64; ++i)
        map.push_back({Fixed(lcg.Next() % uint32_t(Px(44))) - Px(2), Fixed(lcg.Next() % uint32_t(Px(34))) - Px(2)});

    // The count has to be set before the pool exists, because it cannot change while a pool is
    // live.
    ASSERT_EQ(SupportSetThreadCount(3), 3);
    PIThreadPool pool = PIThreadsInit(sizeof(NestedCall*));
    ASSERT_NE(pool, nullptr);
    // The vector gets its full size here, since the workers' blocks will hold addresses of its
    // elements and growing it would leave them dangling. With an output of its own, no worker
    // writes where another does.
    std::vector<NestedCall> calls(3, NestedCall{&map, &image, {}});
    for (int16_t i = 0; i < 3; ++i) *static_cast<NestedCall**>(PIThreadsGetParamsPtr(pool, i)) = &calls[size_t(i)];
    PIThreadsDoAll(0, pool, SampleInsideKernel);
    // The pool must end before the count is reset, or the reset would be refused.
    PIThreadsEndThreads(pool);
    SupportSetThreadCount(0);

    // The reference comes from the same kernel called directly on this thread, with no pool around
    // it, so the nesting is the one difference.
    NestedCall direct{&map, &image, {}};
    NestedCall* directPointer = &direct;
    SampleInsideKernel(&directPointer, 0);
    for (const NestedCall& call : calls)
        EXPECT_EQ(std::vector<uint8_t>(call.output, call.output + 64 * 64),
                  std::vector<uint8_t>(direct.output, direct.output + 64 * 64));
}

}  // namespace

// The resampler's parts that its plain and its wide loops share: the weights, one
// call's job, the input as the samplers read it, and the samplers themselves, one
// sample at a time with every tap clamped to the input where the window is not
// inside. Internal to the library (support/interpolate.cpp and
// support/interpolate_wide.cpp).
#pragma once

#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>

#include "boundary/support.h"

namespace resampler {

// Bilinear weights: fractions of a pixel in 1/2048.
constexpr int32_t kLinearBits = 11;

// Bicubic weights: per axis, in 1/2048, tabulated for 2^kCubicStepBits positions
// per pixel.
constexpr int32_t kCubicBits = 11;
constexpr int32_t kCubicOne = 1 << kCubicBits;
constexpr int32_t kCubicStepBits = 10;
constexpr int32_t kCubicSteps = 1 << kCubicStepBits;

// The weights of the pixels at -1, 0, +1 and +2 from the pixel holding the position.
struct CubicWeights {
    int32_t tap[4];
};

constexpr int64_t RoundedShift(int64_t value, int shift) {
    return (value + (int64_t(1) << (shift - 1))) >> shift;  // halves up
}

// The cubic convolution kernel with a = -1/2. For t = n / S, S = kCubicSteps:
//   w(-1) = (-t^3 + 2t^2 - t) / 2,   w(+2) = (t^3 - t^2) / 2,
// rounded from exact integers; w(0) and w(+1) then follow from the weights summing
// to 1 and their centre lying at t, as the true kernel's do, so that flat and
// linear images come through exactly.
constexpr std::array<CubicWeights, kCubicSteps> MakeCubicTable() {
    std::array<CubicWeights, kCubicSteps> table{};
    constexpr int64_t S = kCubicSteps;
    constexpr int shift = 3 * kCubicStepBits + 1 - kCubicBits;  // t^3 * 2^11 / 2 = n^3 / 2^shift
    for (int64_t n = 0; n < S; ++n) {
        const int32_t before = int32_t(RoundedShift(-n * n * n + 2 * S * n * n - S * S * n, shift));
        const int32_t last = int32_t(RoundedShift(n * n * n - S * n * n, shift));
        const int32_t next = int32_t(n * (kCubicOne / S)) + before - 2 * last;
        table[size_t(n)] = {{before, kCubicOne - before - next - last, next, last}};
    }
    return table;
}
constexpr std::array<CubicWeights, kCubicSteps> kCubicTable = MakeCubicTable();
static_assert(kCubicTable[0].tap[1] == kCubicOne && kCubicTable[0].tap[0] == 0);
static_assert(kCubicTable[kCubicSteps / 2].tap[0] == -128 && kCubicTable[kCubicSteps / 2].tap[1] == 1152);

// Every sum of BicubicSampler, rounding half included, fits in int32 for bytes 0
// to 255: checked over the whole table.
constexpr bool CubicSumsFit() {
    int64_t positive = 0, negative = 0;  // the largest sums of one sign of a position's taps
    for (const CubicWeights& w : kCubicTable) {
        int64_t up = 0, down = 0;
        for (int32_t tap : w.tap) (tap > 0 ? up : down) += tap;
        positive = up > positive ? up : positive;
        negative = down < negative ? down : negative;
    }
    const int64_t rowHigh = 255 * positive, rowLow = 255 * negative;
    const int64_t high = positive * rowHigh - negative * -rowLow + (int64_t(1) << (2 * kCubicBits - 1));
    const int64_t low = positive * rowLow + negative * rowHigh;
    return high <= INT32_MAX && low >= INT32_MIN;
}
static_assert(CubicSumsFit());

// One call's plane and input, shared by its tasks.
struct PlaneJob {
    const SourcePoint* map;
    const uint8_t* input;  // pixel (0, 0) of the input plane
    uint8_t* output;
    int32_t rows, cols;    // of the output
    ptrdiff_t inStride, inStep, outStride, outStep;
    int32_t top, left, lastRow, lastCol;  // the input pixels, inclusive
    int32_t inRows, inCols;
    int32_t workers;       // the rows are first cut among them as ProcessTile cuts a tile
    int32_t perWorker;     // then each worker's rows into this many bands, one task each
    int16_t method;
    bool wide;             // eight samples at a time (SampleRowsWide)
};

inline int32_t Clamp(int32_t value, int32_t low, int32_t high) {
    return value < low ? low : value > high ? high : value;
}

// The pixel nearest a Fixed position, halves up: floor((position + 1/2) / 2^16),
// with the position halved first so that adding the half cannot overflow.
inline int32_t NearestPixel(Fixed position) { return ((position >> 1) + 0x4000) >> 15; }

// How many first taps of a `taps`-wide window keep it inside `size` pixels.
inline uint32_t WindowStarts(int32_t size, int32_t taps) {
    return size >= taps ? uint32_t(size - taps + 1) : 0;
}

// The input plane as a sampler reads it. SampleRows builds one per band, with the
// steps and the origin as constants where the call's layout allows, so that the
// hot loop keeps what is left in registers.
struct Taps {
    const uint8_t* input;  // pixel (0, 0) of the input plane
    ptrdiff_t stride, step;
    int32_t top, left, lastRow, lastCol;  // the input pixels, inclusive
    // WindowStarts of the input's rows and columns for the sampler's window: a
    // window whose first row and column lie below them is inside.
    uint32_t rowStarts, colStarts;
};

// Each sampler reads a window of kTaps x kTaps pixels around the position.
struct NearestSampler {
    static constexpr int32_t kTaps = 1;
    [[gnu::always_inline]] static uint8_t Sample(const Taps& in, SourcePoint at) {
        int32_t row = NearestPixel(at.row), col = NearestPixel(at.col);
        if (uint32_t(row - in.top) >= in.rowStarts || uint32_t(col - in.left) >= in.colStarts) {
            row = Clamp(row, in.top, in.lastRow);
            col = Clamp(col, in.left, in.lastCol);
        }
        return in.input[row * in.stride + col * in.step];
    }
};

struct BilinearSampler {
    static constexpr int32_t kTaps = 2;
    [[gnu::always_inline]] static uint8_t Sample(const Taps& in, SourcePoint at) {
        const int32_t row = at.row >> 16, col = at.col >> 16;  // floor
        const uint8_t *upper, *lower;  // the two rows
        ptrdiff_t left, right;         // byte offsets of the two columns in them
        if (uint32_t(row - in.top) < in.rowStarts && uint32_t(col - in.left) < in.colStarts) {
            upper = in.input + row * in.stride;
            lower = upper + in.stride;
            left = col * in.step;
            right = left + in.step;
        } else {
            upper = in.input + Clamp(row, in.top, in.lastRow) * in.stride;
            lower = in.input + Clamp(row + 1, in.top, in.lastRow) * in.stride;
            left = Clamp(col, in.left, in.lastCol) * in.step;
            right = Clamp(col + 1, in.left, in.lastCol) * in.step;
        }
        const int32_t fy = int32_t(uint32_t(at.row) & 0xFFFF) >> (16 - kLinearBits);
        const int32_t fx = int32_t(uint32_t(at.col) & 0xFFFF) >> (16 - kLinearBits);
        // a (1 - f) + b f as a + (b - a) f: each row within 255 * 2^11, the blend of
        // the two within 255 * 2^22.
        const int32_t up = (upper[left] << kLinearBits) + (upper[right] - upper[left]) * fx;
        const int32_t down = (lower[left] << kLinearBits) + (lower[right] - lower[left]) * fx;
        const int32_t value = (up << kLinearBits) + (down - up) * fy;
        return uint8_t((value + (1 << (2 * kLinearBits - 1))) >> (2 * kLinearBits));
    }
};

struct BicubicSampler {
    static constexpr int32_t kTaps = 4;
    [[gnu::always_inline]] static uint8_t Sample(const Taps& in, SourcePoint at) {
        const int32_t row = at.row >> 16, col = at.col >> 16;  // floor
        const uint8_t *line0, *line1, *line2, *line3;  // the four rows
        ptrdiff_t tap0, tap1, tap2, tap3;              // byte offsets of the four columns
        if (uint32_t(row - 1 - in.top) < in.rowStarts && uint32_t(col - 1 - in.left) < in.colStarts) {
            line0 = in.input + (row - 1) * in.stride;
            line1 = line0 + in.stride;
            line2 = line1 + in.stride;
            line3 = line2 + in.stride;
            tap0 = (col - 1) * in.step;
            tap1 = tap0 + in.step;
            tap2 = tap1 + in.step;
            tap3 = tap2 + in.step;
        } else {
            line0 = in.input + Clamp(row - 1, in.top, in.lastRow) * in.stride;
            line1 = in.input + Clamp(row, in.top, in.lastRow) * in.stride;
            line2 = in.input + Clamp(row + 1, in.top, in.lastRow) * in.stride;
            line3 = in.input + Clamp(row + 2, in.top, in.lastRow) * in.stride;
            tap0 = Clamp(col - 1, in.left, in.lastCol) * in.step;
            tap1 = Clamp(col, in.left, in.lastCol) * in.step;
            tap2 = Clamp(col + 1, in.left, in.lastCol) * in.step;
            tap3 = Clamp(col + 2, in.left, in.lastCol) * in.step;
        }
        const CubicWeights& wy = kCubicTable[(uint32_t(at.row) & 0xFFFF) >> (16 - kCubicStepBits)];
        const CubicWeights& wx = kCubicTable[(uint32_t(at.col) & 0xFFFF) >> (16 - kCubicStepBits)];
        const auto across = [&](const uint8_t* p) {
            return wx.tap[0] * p[tap0] + wx.tap[1] * p[tap1] + wx.tap[2] * p[tap2] + wx.tap[3] * p[tap3];
        };
        // Within 32 bits (CubicSumsFit): a row's sum within about -2^16 and 2^19.2,
        // the whole one within -2^28.2 and 2^30.4.
        const int32_t sum = wy.tap[0] * across(line0) + wy.tap[1] * across(line1) +
                            wy.tap[2] * across(line2) + wy.tap[3] * across(line3);
        const int32_t value = (sum + (1 << (2 * kCubicBits - 1))) >> (2 * kCubicBits);
        return uint8_t(value < 0 ? 0 : value > 255 ? 255 : value);
    }
};

// The input plane of a job as the samplers read it: with bounds at the origin
// when `atOrigin` (the filter's always are), and pixels `step` bytes apart.
template <class Sampler>
inline Taps TapsFor(const PlaneJob& job, ptrdiff_t step, bool atOrigin) {
    Taps in;
    in.input = job.input;
    in.stride = job.inStride;
    in.step = step;
    in.top = atOrigin ? 0 : job.top;
    in.left = atOrigin ? 0 : job.left;
    in.lastRow = job.lastRow;
    in.lastCol = job.lastCol;
    in.rowStarts = WindowStarts(job.inRows, Sampler::kTaps);
    in.colStarts = WindowStarts(job.inCols, Sampler::kTaps);
    return in;
}

// Rows firstRow to endRow - 1 of a job whose bounds are at the origin and whose
// pixels are 1, 3 or 4 bytes, as many in and out, eight samples at a time where
// the processor has AVX2 (support/interpolate_wide.cpp). Only called when it has.
void SampleRowsWide(const PlaneJob& job, int32_t firstRow, int32_t endRow);

}  // namespace resampler

#include "tests/support/interpolate_reference.h"

#include <array>

namespace reference {
namespace {

// Bilinear weights: fractions of a pixel in 1/2048.
constexpr int32_t kLinearBits = 11;

// Bicubic weights: per axis, in 1/2048, tabulated for 1024 positions per pixel.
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

// The cubic convolution kernel with a = -1/2, for t = n / 1024: w(-1) and w(+2)
// rounded from exact integers, w(0) and w(+1) from the weights summing to 1 and
// their centre lying at t.
constexpr std::array<CubicWeights, kCubicSteps> MakeCubicTable() {
    std::array<CubicWeights, kCubicSteps> table{};
    constexpr int64_t S = kCubicSteps;
    constexpr int shift = 3 * kCubicStepBits + 1 - kCubicBits;
    for (int64_t n = 0; n < S; ++n) {
        const int32_t before = int32_t(RoundedShift(-n * n * n + 2 * S * n * n - S * S * n, shift));
        const int32_t last = int32_t(RoundedShift(n * n * n - S * n * n, shift));
        const int32_t next = int32_t(n * (kCubicOne / S)) + before - 2 * last;
        table[size_t(n)] = {{before, kCubicOne - before - next - last, next, last}};
    }
    return table;
}
constexpr std::array<CubicWeights, kCubicSteps> kCubicTable = MakeCubicTable();

int32_t Clamp(int32_t value, int32_t low, int32_t high) { return value < low ? low : value > high ? high : value; }

// The input plane and its bounds, inclusive.
struct Plane {
    const uint8_t* input;
    int32_t stride, step;
    int32_t top, left, lastRow, lastCol;
    // The pixel at (row, col), each clamped to the bounds on its own.
    int32_t At(int32_t row, int32_t col) const {
        return input[Clamp(row, top, lastRow) * stride + Clamp(col, left, lastCol) * step];
    }
};

uint8_t Nearest(const Plane& in, SourcePoint at) {
    // floor(position / 2^16 + 1/2), the position halved first so that nothing overflows.
    const int32_t row = ((at.row >> 1) + 0x4000) >> 15, col = ((at.col >> 1) + 0x4000) >> 15;
    return uint8_t(in.At(row, col));
}

uint8_t Bilinear(const Plane& in, SourcePoint at) {
    const int32_t row = at.row >> 16, col = at.col >> 16;
    const int32_t fy = int32_t(uint32_t(at.row) & 0xFFFF) >> (16 - kLinearBits);
    const int32_t fx = int32_t(uint32_t(at.col) & 0xFFFF) >> (16 - kLinearBits);
    const int32_t a = in.At(row, col), b = in.At(row, col + 1);
    const int32_t c = in.At(row + 1, col), d = in.At(row + 1, col + 1);
    const int32_t up = (a << kLinearBits) + (b - a) * fx;
    const int32_t down = (c << kLinearBits) + (d - c) * fx;
    const int32_t value = (up << kLinearBits) + (down - up) * fy;
    return uint8_t((value + (1 << (2 * kLinearBits - 1))) >> (2 * kLinearBits));
}

uint8_t Bicubic(const Plane& in, SourcePoint at) {
    const int32_t row = at.row >> 16, col = at.col >> 16;
    const CubicWeights& wy = kCubicTable[(uint32_t(at.row) & 0xFFFF) >> (16 - kCubicStepBits)];
    const CubicWeights& wx = kCubicTable[(uint32_t(at.col) & 0xFFFF) >> (16 - kCubicStepBits)];
    int32_t sum = 0;
    for (int j = 0; j < 4; ++j) {
        int32_t across = 0;
        for (int i = 0; i < 4; ++i) across += wx.tap[i] * in.At(row - 1 + j, col - 1 + i);
        sum += wy.tap[j] * across;
    }
    const int32_t value = (sum + (1 << (2 * kCubicBits - 1))) >> (2 * kCubicBits);
    return uint8_t(value < 0 ? 0 : value > 255 ? 255 : value);
}

}  // namespace

void Interpolate2D(const SourcePoint* map, const uint8_t* input, uint8_t* output, int32_t rows, int32_t cols,
                   int32_t inStride, int32_t inPlanes, int32_t outStride, int32_t outPlanes, HostRect inBounds,
                   int16_t method) {
    if (!map || !input || !output || rows <= 0 || cols <= 0) return;
    if (inBounds.bottom <= inBounds.top || inBounds.right <= inBounds.left) return;
    const Plane in{input, inStride, inPlanes, inBounds.top, inBounds.left, inBounds.bottom - 1, inBounds.right - 1};
    for (int32_t y = 0; y < rows; ++y)
        for (int32_t x = 0; x < cols; ++x) {
            const SourcePoint at = map[y * cols + x];
            uint8_t& out = output[y * outStride + x * outPlanes];
            switch (method) {
            case kInterpNearest: out = Nearest(in, at); break;
            case kInterpBicubic: out = Bicubic(in, at); break;
            default: out = Bilinear(in, at); break;  // any other method samples bilinearly
            }
        }
}

}  // namespace reference

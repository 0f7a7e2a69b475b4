// The resampler: one output plane sampled from one input plane at the positions of
// the source map, by nearest pixel, bilinear or bicubic interpolation. Integer
// arithmetic only, so that every build and every worker count writes the same
// bytes. A position outside the input takes the nearest edge pixel, per axis and
// per tap. Each method has a fast path for positions whose taps all lie inside and
// a clamped path for the others; one call's rows are shared among the workers.
#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>

#include "boundary/support.h"
#include "support/workers.h"

namespace {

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
    int32_t bandRows;      // output rows per task
    int16_t method;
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

// Each sampler reads a window of kTaps x kTaps pixels around the position.
// `rowStarts` and `colStarts` are WindowStarts of the input's rows and columns for
// that window: a window whose first row and column lie below them is inside.
struct NearestSampler {
    static constexpr int32_t kTaps = 1;
    static uint8_t Sample(const PlaneJob& job, uint32_t rowStarts, uint32_t colStarts, SourcePoint at) {
        int32_t row = NearestPixel(at.row), col = NearestPixel(at.col);
        if (uint32_t(row - job.top) >= rowStarts || uint32_t(col - job.left) >= colStarts) {
            row = Clamp(row, job.top, job.lastRow);
            col = Clamp(col, job.left, job.lastCol);
        }
        return job.input[row * job.inStride + col * job.inStep];
    }
};

struct BilinearSampler {
    static constexpr int32_t kTaps = 2;
    static uint8_t Sample(const PlaneJob& job, uint32_t rowStarts, uint32_t colStarts, SourcePoint at) {
        const int32_t row = at.row >> 16, col = at.col >> 16;  // floor
        const uint8_t *upper, *lower;  // the two rows
        ptrdiff_t left, right;         // byte offsets of the two columns in them
        if (uint32_t(row - job.top) < rowStarts && uint32_t(col - job.left) < colStarts) {
            upper = job.input + row * job.inStride;
            lower = upper + job.inStride;
            left = col * job.inStep;
            right = left + job.inStep;
        } else {
            upper = job.input + Clamp(row, job.top, job.lastRow) * job.inStride;
            lower = job.input + Clamp(row + 1, job.top, job.lastRow) * job.inStride;
            left = Clamp(col, job.left, job.lastCol) * job.inStep;
            right = Clamp(col + 1, job.left, job.lastCol) * job.inStep;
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
    static uint8_t Sample(const PlaneJob& job, uint32_t rowStarts, uint32_t colStarts, SourcePoint at) {
        const int32_t row = at.row >> 16, col = at.col >> 16;  // floor
        const uint8_t *line0, *line1, *line2, *line3;  // the four rows
        ptrdiff_t tap0, tap1, tap2, tap3;              // byte offsets of the four columns
        if (uint32_t(row - 1 - job.top) < rowStarts && uint32_t(col - 1 - job.left) < colStarts) {
            line0 = job.input + (row - 1) * job.inStride;
            line1 = line0 + job.inStride;
            line2 = line1 + job.inStride;
            line3 = line2 + job.inStride;
            tap0 = (col - 1) * job.inStep;
            tap1 = tap0 + job.inStep;
            tap2 = tap1 + job.inStep;
            tap3 = tap2 + job.inStep;
        } else {
            line0 = job.input + Clamp(row - 1, job.top, job.lastRow) * job.inStride;
            line1 = job.input + Clamp(row, job.top, job.lastRow) * job.inStride;
            line2 = job.input + Clamp(row + 1, job.top, job.lastRow) * job.inStride;
            line3 = job.input + Clamp(row + 2, job.top, job.lastRow) * job.inStride;
            tap0 = Clamp(col - 1, job.left, job.lastCol) * job.inStep;
            tap1 = Clamp(col, job.left, job.lastCol) * job.inStep;
            tap2 = Clamp(col + 1, job.left, job.lastCol) * job.inStep;
            tap3 = Clamp(col + 2, job.left, job.lastCol) * job.inStep;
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

template <class Sampler>
void SampleRows(const PlaneJob& shared, int32_t firstRow, int32_t endRow) {
    // A local copy: the byte stores below cannot alias it, so it stays in registers.
    const PlaneJob job = shared;
    const uint32_t rowStarts = WindowStarts(job.inRows, Sampler::kTaps);
    const uint32_t colStarts = WindowStarts(job.inCols, Sampler::kTaps);
    for (int32_t y = firstRow; y < endRow; ++y) {
        const SourcePoint* at = job.map + ptrdiff_t(y) * job.cols;
        const SourcePoint* end = at + job.cols;
        for (uint8_t* out = job.output + y * job.outStride; at != end; ++at, out += job.outStep)
            *out = Sampler::Sample(job, rowStarts, colStarts, *at);
    }
}

void SampleBand(void* context, int32_t band) {
    const auto& job = *static_cast<const PlaneJob*>(context);
    const int32_t first = band * job.bandRows;
    const int32_t end = first + job.bandRows < job.rows ? first + job.bandRows : job.rows;
    switch (job.method) {
    case kInterpNearest: SampleRows<NearestSampler>(job, first, end); break;
    case kInterpBicubic: SampleRows<BicubicSampler>(job, first, end); break;
    default: SampleRows<BilinearSampler>(job, first, end); break;
    }
}

// Work is shared out in bands of rows of at least kBandSamples samples, up to
// kBandsPerWorker bands per worker so that a slow worker delays little.
constexpr int64_t kBandSamples = 1024;
constexpr int32_t kBandsPerWorker = 4;

}  // namespace

extern "C" void Interpolate2D(const FilterParamBlock*, const SourcePoint* map, const uint8_t* input,
                              uint8_t* output, int32_t rows, int32_t cols, int32_t inStride,
                              int32_t inPlanes, int32_t outStride, int32_t outPlanes,
                              HostRect inBounds, int32_t, int16_t, int16_t method) {
    // The column count is read from the bounds; the int16 argument repeats it.
    if (!map || !input || !output || rows <= 0 || cols <= 0) return;
    if (inBounds.bottom <= inBounds.top || inBounds.right <= inBounds.left) return;

    PlaneJob job{};
    job.map = map;
    job.input = input;
    job.output = output;
    job.rows = rows;
    job.cols = cols;
    job.inStride = inStride;
    job.inStep = inPlanes;
    job.outStride = outStride;
    job.outStep = outPlanes;
    job.top = inBounds.top;
    job.left = inBounds.left;
    job.lastRow = inBounds.bottom - 1;
    job.lastCol = inBounds.right - 1;
    job.inRows = inBounds.bottom - inBounds.top;
    job.inCols = inBounds.right - inBounds.left;
    // Any other method samples bilinearly, the hosts' usual default.
    job.method = method == kInterpNearest || method == kInterpBicubic ? method : kInterpBilinear;

    const int32_t workers = PIThreadsGetNumThreads();
    const int64_t bySize = int64_t(rows) * cols / kBandSamples;
    int64_t bands = int64_t(workers) * kBandsPerWorker;
    if (bands > bySize) bands = bySize;
    if (bands > rows) bands = rows;
    if (workers <= 1 || bands <= 1) {
        job.bandRows = rows;
        SampleBand(&job, 0);
        return;
    }
    job.bandRows = int32_t((rows + bands - 1) / bands);
    const int32_t bandCount = (rows + job.bandRows - 1) / job.bandRows;
    RunWorkerTasks(bandCount, workers - 1, SampleBand, &job);
}

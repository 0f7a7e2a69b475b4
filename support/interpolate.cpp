// The resampler: one output plane sampled from one input plane at the positions of
// the source map, by nearest pixel, bilinear or bicubic interpolation. Integer
// arithmetic only, so that every build and every worker count writes the same
// bytes. A position outside the input takes the nearest edge pixel, per axis and
// per tap. Each method has a fast path for positions whose taps all lie inside and
// a clamped path for the others (support/resampler.h), and the filter's pixel
// layouts loops of their own: eight samples at a time in 256-bit lanes where the
// processor has AVX2 (support/interpolate_wide.cpp), else with SSE2, the builds'
// baseline, bicubic in 16-bit vector lanes and bilinear four gray or RGB pixels at
// a time. One call's rows are shared among the workers as the engine shares a
// tile's.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "boundary/processor.h"
#include "boundary/support.h"
#include "support/resampler.h"
#include "support/workers.h"

namespace {

using namespace resampler;

// Whether the loops of eight samples are used: where the processor has AVX2,
// unless turned off (SupportSetWideLoops).
std::atomic<bool>& WideLoopsWanted() {
    static std::atomic<bool> wanted{true};
    return wanted;
}
bool WideLoops() { return ProcessorHasAvx2() && WideLoopsWanted().load(std::memory_order_relaxed); }

#if defined(__SSE2__)
// One bicubic sample from 16-bit lanes, the same byte as BicubicSampler::Sample,
// for pixels of kStep bytes (1, 3 or 4) and bounds at the origin, when its window
// and the loads below lie inside the input; -1 (nothing read) otherwise. Each row
// is read with one load from its first tap (16 bytes; 4 for gray), the tap
// weights placed at their taps' bytes so that multiply-adds sum the row; the four
// row sums, which pass 16 bits, are weighted in 32-bit products.
template <int32_t kStep>
[[gnu::always_inline]] inline int32_t BicubicOne(const Taps& in, int32_t lastLoadCol, SourcePoint at) {
    const int32_t row = at.row >> 16, col = at.col >> 16;  // floor
    // The window inside, and a 16-byte load from its first tap inside the row's
    // pixels whatever plane the input begins at.
    if (uint32_t(row - 1) >= in.rowStarts || uint32_t(col - 1) >= in.colStarts || col > lastLoadCol) return -1;
    const CubicWeights& wy = kCubicTable[(uint32_t(at.row) & 0xFFFF) >> (16 - kCubicStepBits)];
    const CubicWeights& wx = kCubicTable[(uint32_t(at.col) & 0xFFFF) >> (16 - kCubicStepBits)];
    const __m128i zero = _mm_setzero_si128();
    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(wx.tap));
    __m128i low, high;  // 16-bit weights for the load's bytes 0-7 and 8-15
    if constexpr (kStep == 1) {
        low = _mm_packs_epi32(w, zero);  // bytes 0 to 3
        high = zero;
    } else if constexpr (kStep == 4) {
        const __m128i words = _mm_and_si128(w, _mm_set1_epi32(0xFFFF));
        low = _mm_unpacklo_epi32(words, zero);   // bytes 0 and 4
        high = _mm_unpackhi_epi32(words, zero);  // bytes 8 and 12
    } else {
        static_assert(kStep == 3);
        const __m128i even = _mm_and_si128(w, _mm_set1_epi32(0xFFFF));
        const __m128i odd = _mm_slli_epi32(w, 16);
        low = _mm_or_si128(_mm_and_si128(_mm_shuffle_epi32(even, _MM_SHUFFLE(2, 0, 0, 0)), _mm_setr_epi32(-1, 0, 0, -1)),
                           _mm_and_si128(odd, _mm_setr_epi32(0, -1, 0, 0)));  // bytes 0, 3 and 6
        high = _mm_srli_si128(odd, 12);                                       // byte 9
    }
    const uint8_t* line = in.input + (row - 1) * in.stride + (col - 1) * kStep;
    __m128i sums[4];
    for (int j = 0; j < 4; ++j, line += in.stride) {
        if constexpr (kStep == 1) {
            int32_t four;
            std::memcpy(&four, line, sizeof four);
            sums[j] = _mm_madd_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(four), zero), low);
        } else {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line));
            sums[j] = _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(bytes, zero), low),
                                    _mm_madd_epi16(_mm_unpackhi_epi8(bytes, zero), high));
        }
    }
    // The four rows' sums side by side, then weighted: the low 32 bits of unsigned
    // products are those of the signed ones, and the total fits (CubicSumsFit).
    const __m128i s01 = _mm_add_epi32(_mm_unpacklo_epi32(sums[0], sums[1]), _mm_unpackhi_epi32(sums[0], sums[1]));
    const __m128i s23 = _mm_add_epi32(_mm_unpacklo_epi32(sums[2], sums[3]), _mm_unpackhi_epi32(sums[2], sums[3]));
    const __m128i across = _mm_add_epi32(_mm_unpacklo_epi64(s01, s23), _mm_unpackhi_epi64(s01, s23));
    const __m128i wv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(wy.tap));
    const __m128i pairs = _mm_add_epi32(_mm_mul_epu32(across, wv),
                                        _mm_mul_epu32(_mm_srli_epi64(across, 32), _mm_srli_epi64(wv, 32)));
    const int32_t sum = _mm_cvtsi128_si32(_mm_add_epi32(pairs, _mm_srli_si128(pairs, 8)));
    const int32_t value = (sum + (1 << (2 * kCubicBits - 1))) >> (2 * kCubicBits);
    return value < 0 ? 0 : value > 255 ? 255 : value;
}
#endif

#if defined(__SSE2__)
// Four bilinear samples side by side in 32-bit lanes, the same bytes as
// BilinearSampler::Sample, for pixels of kStep bytes (1 or 3) and bounds at the
// origin; false (nothing read or written) unless all four windows lie inside. The
// two taps of a row are read with one load from the left one: 2 bytes for gray, 4
// for RGB, whose last is the right tap's, so no load strays from the taps' span.
// Each blend a (1 - f) + b f is a multiply-add of 16-bit pairs; the second one's
// row values pass 16 bits and are blended in two parts of 15 bits and the rest.
template <int32_t kStep>
[[gnu::always_inline]] inline bool BilinearFour(const Taps& in, const SourcePoint* at, uint8_t* out) {
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 2));
    const __m128i rows = _mm_castps_si128(
        _mm_shuffle_ps(_mm_castsi128_ps(first), _mm_castsi128_ps(second), _MM_SHUFFLE(2, 0, 2, 0)));
    const __m128i cols = _mm_castps_si128(
        _mm_shuffle_ps(_mm_castsi128_ps(first), _mm_castsi128_ps(second), _MM_SHUFFLE(3, 1, 3, 1)));
    const __m128i row = _mm_srai_epi32(rows, 16), col = _mm_srai_epi32(cols, 16);  // floor
    // 0 <= row < rowStarts and 0 <= col < colStarts, the starts being below 2^16.
    const __m128i zero = _mm_setzero_si128();
    const __m128i below = _mm_or_si128(_mm_cmplt_epi32(row, zero), _mm_cmplt_epi32(col, zero));
    const __m128i within = _mm_and_si128(_mm_cmplt_epi32(row, _mm_set1_epi32(int32_t(in.rowStarts))),
                                         _mm_cmplt_epi32(col, _mm_set1_epi32(int32_t(in.colStarts))));
    if (_mm_movemask_epi8(_mm_andnot_si128(below, within)) != 0xFFFF) return false;

    uint32_t upper[4], lower[4];
    for (int i = 0; i < 4; ++i) {
        const uint8_t* p = in.input + (at[i].row >> 16) * in.stride + (at[i].col >> 16) * kStep;
        if constexpr (kStep == 1) {
            uint16_t up, down;
            std::memcpy(&up, p, sizeof up);
            std::memcpy(&down, p + in.stride, sizeof down);
            upper[i] = up;
            lower[i] = down;
        } else {
            static_assert(kStep == 3);
            std::memcpy(&upper[i], p, sizeof upper[i]);
            std::memcpy(&lower[i], p + in.stride, sizeof lower[i]);
        }
    }
    // Each lane's taps as 16-bit pairs (left, right).
    const auto pairs = [](const uint32_t* loaded) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(loaded));
        const __m128i left = _mm_and_si128(v, _mm_set1_epi32(0xFF));
        const __m128i right = kStep == 1 ? _mm_slli_epi32(v, 8) : _mm_srli_epi32(v, 8);
        return _mm_or_si128(left, _mm_and_si128(right, _mm_set1_epi32(0xFF0000)));
    };
    const __m128i one = _mm_set1_epi32(1 << kLinearBits);
    const __m128i mask = _mm_set1_epi32(0xFFFF);
    const __m128i fx = _mm_srli_epi32(_mm_and_si128(cols, mask), 16 - kLinearBits);
    const __m128i fy = _mm_srli_epi32(_mm_and_si128(rows, mask), 16 - kLinearBits);
    const __m128i wx = _mm_or_si128(_mm_sub_epi32(one, fx), _mm_slli_epi32(fx, 16));  // (1 - fx, fx)
    const __m128i wy = _mm_or_si128(_mm_sub_epi32(one, fy), _mm_slli_epi32(fy, 16));
    const __m128i up = _mm_madd_epi16(pairs(upper), wx);  // each within 255 * 2^11
    const __m128i down = _mm_madd_epi16(pairs(lower), wx);
    const __m128i low15 = _mm_set1_epi32(0x7FFF);
    const __m128i lowParts = _mm_or_si128(_mm_and_si128(up, low15), _mm_slli_epi32(_mm_and_si128(down, low15), 16));
    const __m128i highParts = _mm_or_si128(_mm_srli_epi32(up, 15), _mm_slli_epi32(_mm_srli_epi32(down, 15), 16));
    const __m128i value =
        _mm_add_epi32(_mm_slli_epi32(_mm_madd_epi16(highParts, wy), 15), _mm_madd_epi16(lowParts, wy));
    const __m128i half = _mm_set1_epi32(1 << (2 * kLinearBits - 1));
    const __m128i rounded = _mm_srli_epi32(_mm_add_epi32(value, half), 2 * kLinearBits);
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(rounded, rounded), rounded);
    const uint32_t four = uint32_t(_mm_cvtsi128_si32(bytes));
    out[0] = uint8_t(four);
    out[kStep] = uint8_t(four >> 8);
    out[2 * kStep] = uint8_t(four >> 16);
    out[3 * kStep] = uint8_t(four >> 24);
    return true;
}
#endif

// Rows firstRow to endRow - 1 of the output. kInStep and kOutStep fix the byte
// steps between pixels (0: the job's own); kAtOrigin, bounds that start at pixel
// (0, 0), as the filter's always do.
template <class Sampler, int32_t kInStep, int32_t kOutStep, bool kAtOrigin>
void SampleRows(const PlaneJob& job, int32_t firstRow, int32_t endRow) {
    const Taps in = TapsFor<Sampler>(job, kInStep ? kInStep : job.inStep, kAtOrigin);
    const ptrdiff_t outStep = kOutStep ? kOutStep : job.outStep;
    for (int32_t y = firstRow; y < endRow; ++y) {
        const SourcePoint* at = job.map + ptrdiff_t(y) * job.cols;
        const SourcePoint* end = at + job.cols;
        uint8_t* out = job.output + y * job.outStride;
#if defined(__SSE2__)
        if constexpr (std::is_same_v<Sampler, BicubicSampler> && kInStep != 0 && kAtOrigin) {
            // The last column whose 16-byte loads stay inside its row's pixels.
            const int32_t lastLoadCol = kInStep == 1 ? job.inCols : job.inCols - (15 + kInStep - 1) / kInStep;
            for (; at != end; ++at, out += outStep) {
                const int32_t value = BicubicOne<kInStep>(in, lastLoadCol, *at);
                *out = value >= 0 ? uint8_t(value) : Sampler::Sample(in, *at);
            }
        }
        if constexpr (std::is_same_v<Sampler, BilinearSampler> && (kInStep == 1 || kInStep == 3) &&
                      kOutStep == kInStep && kAtOrigin) {
            for (; end - at >= 4; at += 4, out += 4 * outStep) {
                if (BilinearFour<kInStep>(in, at, out)) continue;
                for (int i = 0; i < 4; ++i) out[i * outStep] = Sampler::Sample(in, at[i]);
            }
        }
#endif
        for (; at != end; ++at, out += outStep) *out = Sampler::Sample(in, *at);
    }
}

// The layouts of the filter's planes get loops of their own: gray, RGB and RGBA
// pixels (1, 3 or 4 bytes, as many in and out) with the bounds at the origin.
template <class Sampler>
void SampleLayout(const PlaneJob& job, int32_t firstRow, int32_t endRow) {
    const bool sameSteps = job.inStep == job.outStep;
    if (job.top == 0 && job.left == 0 && sameSteps) {
#if defined(__SSE2__)
        if (job.wide) return SampleRowsWide(job, firstRow, endRow);
#endif
        switch (job.inStep) {
        case 1: return SampleRows<Sampler, 1, 1, true>(job, firstRow, endRow);
        case 3: return SampleRows<Sampler, 3, 3, true>(job, firstRow, endRow);
        case 4: return SampleRows<Sampler, 4, 4, true>(job, firstRow, endRow);
        default: break;
        }
    }
    SampleRows<Sampler, 0, 0, false>(job, firstRow, endRow);
}

// Band b of the rows. Worker w's rows are w q to (w + 1) q - 1, q = rows / workers,
// the last worker's taking the rest, as ProcessTile shares a tile's rows; they are
// cut into perWorker bands, which are worker w's own tasks: the worker that has
// just written those rows' source positions samples them while it is free.
void SampleBand(void* context, int32_t band) {
    const auto& job = *static_cast<const PlaneJob*>(context);
    const int32_t worker = band / job.perWorker, part = band % job.perWorker;
    const int32_t share = job.rows / job.workers;
    const int32_t from = worker * share;
    const int32_t to = worker == job.workers - 1 ? job.rows : from + share;
    const int32_t first = from + (to - from) * part / job.perWorker;
    const int32_t end = from + (to - from) * (part + 1) / job.perWorker;
    switch (job.method) {
    case kInterpNearest: SampleLayout<NearestSampler>(job, first, end); break;
    case kInterpBicubic: SampleLayout<BicubicSampler>(job, first, end); break;
    default: SampleLayout<BilinearSampler>(job, first, end); break;
    }
}

// A band holds at least kBandSamples samples: a small plane (the preview's) is
// shared among fewer workers. Each worker's rows make up to kBandsPerWorker bands,
// so that a slow worker's last bands go to others.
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
    // The eight-sample loops take the filter's layouts: gray, RGB and RGBA pixels.
    job.wide = WideLoops() && (inPlanes == 1 || inPlanes == 3 || inPlanes == 4);

    const int32_t workers = PIThreadsGetNumThreads();
    int64_t bands = int64_t(rows) * cols / kBandSamples;
    if (bands > rows) bands = rows;
    if (bands >= workers) {
        job.workers = workers;
        job.perWorker = int32_t(std::min<int64_t>({bands / workers, kBandsPerWorker, kMostTasks / workers}));
        // No worker without rows: each then has perWorker bands of at least a row.
        if (rows / workers < job.perWorker) job.perWorker = std::max(1, rows / workers);
    } else {
        job.workers = bands > 1 ? int32_t(bands) : 1;
        job.perWorker = 1;
    }
    const int32_t tasks = job.workers * job.perWorker;
    if (tasks == 1) {
        SampleBand(&job, 0);
        return;
    }
    RunWorkerTasks(tasks, job.workers - 1, SampleBand, &job);
}

extern "C" uint8_t SupportSetWideLoops(uint8_t wanted) {
    WideLoopsWanted().store(wanted != 0);
    return WideLoops() ? 1 : 0;
}

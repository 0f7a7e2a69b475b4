// The resampler's loops of eight samples in 256-bit lanes, for processors with
// AVX2 (chosen at run time: the builds' baseline is SSE2), the same bytes as the
// samplers of support/resampler.h, for pixels of 1, 3 or 4 bytes (as many in and
// out) and bounds at the origin. The taps are gathered as 32-bit words from their
// pixels' bytes, so eight samples are taken together only when every window lies
// inside and every word ends inside its row's pixels; the others, and a row's last
// few, are the plain sampler's.
#include <algorithm>
#include <cstring>
#include <type_traits>

#include "support/resampler.h"

#if defined(__SSE2__)
#include <immintrin.h>

namespace resampler {
namespace {

// A source point's row and column as eight 32-bit lanes each, in the points' order.
struct Eight {
    __m256i rows, cols;
};

[[gnu::target("avx2"), gnu::always_inline]] inline Eight LoadEight(const SourcePoint* at) {
    static_assert(sizeof(SourcePoint) == 8);
    const __m256 first = _mm256_castsi256_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)));
    const __m256 second = _mm256_castsi256_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 4)));
    // Each 128-bit half shuffled on its own: points 0 1 4 5 | 2 3 6 7, put in order.
    const __m256i rows = _mm256_castps_si256(_mm256_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0)));
    const __m256i cols = _mm256_castps_si256(_mm256_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1)));
    return {_mm256_permute4x64_epi64(rows, _MM_SHUFFLE(3, 1, 2, 0)),
            _mm256_permute4x64_epi64(cols, _MM_SHUFFLE(3, 1, 2, 0))};
}

// All ones in the lanes whose value, taken unsigned, is at most `most`.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i AtMost(__m256i value, __m256i most) {
    return _mm256_cmpeq_epi32(_mm256_max_epu32(value, most), most);
}

// The 16-bit pair (byte a, byte b) of each 32-bit word.
template <int a, int b>
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i BytePairs(__m256i words) {
    const __m256i pick = _mm256_setr_epi8(a, -1, b, -1, a + 4, -1, b + 4, -1, a + 8, -1, b + 8, -1, a + 12, -1,
                                          b + 12, -1, a, -1, b, -1, a + 4, -1, b + 4, -1, a + 8, -1, b + 8, -1,
                                          a + 12, -1, b + 12, -1);
    return _mm256_shuffle_epi8(words, pick);
}

// Eight values 0 to 255 in 32-bit lanes written as bytes kStep apart.
template <int32_t kStep>
[[gnu::target("avx2"), gnu::always_inline]] inline void StoreEight(__m256i values, uint8_t* out) {
    const __m256i words = _mm256_packus_epi32(values, values);
    const __m256i bytes = _mm256_packus_epi16(words, words);
    const uint32_t low = uint32_t(_mm_cvtsi128_si32(_mm256_castsi256_si128(bytes)));
    const uint32_t high = uint32_t(_mm_cvtsi128_si32(_mm256_extracti128_si256(bytes, 1)));
    if constexpr (kStep == 1) {
        std::memcpy(out, &low, 4);
        std::memcpy(out + 4, &high, 4);
    } else {
        out[0] = uint8_t(low);
        out[kStep] = uint8_t(low >> 8);
        out[2 * kStep] = uint8_t(low >> 16);
        out[3 * kStep] = uint8_t(low >> 24);
        out[4 * kStep] = uint8_t(high);
        out[5 * kStep] = uint8_t(high >> 8);
        out[6 * kStep] = uint8_t(high >> 16);
        out[7 * kStep] = uint8_t(high >> 24);
    }
}

// Byte offsets of pixel (row, col) from the input's pixel (0, 0).
template <int32_t kStep>
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i Offsets(__m256i row, __m256i col, __m256i stride) {
    __m256i across = col;
    if constexpr (kStep == 3) across = _mm256_add_epi32(col, _mm256_add_epi32(col, col));
    if constexpr (kStep == 4) across = _mm256_slli_epi32(col, 2);
    return _mm256_add_epi32(_mm256_mullo_epi32(row, stride), across);
}

// The words of eight lanes are loaded one at a time from offsets put in memory:
// on the processors measured that is faster than the gather instruction.
struct Offsets8 {
    alignas(32) int32_t at[8];
};

[[gnu::target("avx2"), gnu::always_inline]] inline int32_t Word(const uint8_t* p) {
    int32_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

[[gnu::target("avx2"), gnu::always_inline]] inline __m256i Gather(const uint8_t* base, const Offsets8& o) {
    __m128i low = _mm_cvtsi32_si128(Word(base + o.at[0]));
    __m128i high = _mm_cvtsi32_si128(Word(base + o.at[4]));
    low = _mm_insert_epi32(low, Word(base + o.at[1]), 1);
    high = _mm_insert_epi32(high, Word(base + o.at[5]), 1);
    low = _mm_insert_epi32(low, Word(base + o.at[2]), 2);
    high = _mm_insert_epi32(high, Word(base + o.at[6]), 2);
    low = _mm_insert_epi32(low, Word(base + o.at[3]), 3);
    high = _mm_insert_epi32(high, Word(base + o.at[7]), 3);
    return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

[[gnu::target("avx2"), gnu::always_inline]] inline Offsets8 Spill(__m256i offsets) {
    Offsets8 o;
    _mm256_store_si256(reinterpret_cast<__m256i*>(o.at), offsets);
    return o;
}

// Limits of one call's lanes, the same for all its rows.
struct Limits {
    __m256i rowMost, colMost;  // the largest first row and column of a window taken
    __m256i stride;
};

template <int32_t kStep>
[[gnu::target("avx2"), gnu::always_inline]] inline bool NearestEight(const Taps& in, const Limits& limits,
                                                                   const SourcePoint* at, uint8_t* out) {
    const Eight p = LoadEight(at);
    // NearestPixel: floor((position / 2 + 2^14) / 2^15).
    const __m256i half = _mm256_set1_epi32(0x4000);
    const __m256i row = _mm256_srai_epi32(_mm256_add_epi32(_mm256_srai_epi32(p.rows, 1), half), 15);
    const __m256i col = _mm256_srai_epi32(_mm256_add_epi32(_mm256_srai_epi32(p.cols, 1), half), 15);
    const __m256i inside = _mm256_and_si256(AtMost(row, limits.rowMost), AtMost(col, limits.colMost));
    if (_mm256_movemask_epi8(inside) != -1) return false;
    const __m256i words = Gather(in.input, Spill(Offsets<kStep>(row, col, limits.stride)));
    StoreEight<kStep>(_mm256_and_si256(words, _mm256_set1_epi32(0xFF)), out);
    return true;
}

template <int32_t kStep>
[[gnu::target("avx2"), gnu::always_inline]] inline bool BilinearEight(const Taps& in, const Limits& limits,
                                                                    const SourcePoint* at, uint8_t* out) {
    const Eight p = LoadEight(at);
    const __m256i row = _mm256_srai_epi32(p.rows, 16), col = _mm256_srai_epi32(p.cols, 16);  // floor
    const __m256i inside = _mm256_and_si256(AtMost(row, limits.rowMost), AtMost(col, limits.colMost));
    if (_mm256_movemask_epi8(inside) != -1) return false;
    const Offsets8 offsets = Spill(Offsets<kStep>(row, col, limits.stride));
    // Each row's two taps as 16-bit pairs (left, right).
    __m256i upper, lower;
    if constexpr (kStep == 4) {
        const __m256i low = _mm256_set1_epi32(0xFF);
        const __m256i highByte = _mm256_set1_epi32(0xFF0000);
        upper = _mm256_or_si256(_mm256_and_si256(Gather(in.input, offsets), low),
                                _mm256_and_si256(_mm256_slli_epi32(Gather(in.input + 4, offsets), 16), highByte));
        lower = _mm256_or_si256(
            _mm256_and_si256(Gather(in.input + in.stride, offsets), low),
            _mm256_and_si256(_mm256_slli_epi32(Gather(in.input + in.stride + 4, offsets), 16), highByte));
    } else {
        upper = BytePairs<0, kStep>(Gather(in.input, offsets));
        lower = BytePairs<0, kStep>(Gather(in.input + in.stride, offsets));
    }
    const __m256i fraction = _mm256_set1_epi32(0xFFFF);
    const __m256i fx = _mm256_srli_epi32(_mm256_and_si256(p.cols, fraction), 16 - kLinearBits);
    const __m256i fy = _mm256_srli_epi32(_mm256_and_si256(p.rows, fraction), 16 - kLinearBits);
    const __m256i wx = _mm256_or_si256(_mm256_sub_epi32(_mm256_set1_epi32(1 << kLinearBits), fx),
                                       _mm256_slli_epi32(fx, 16));  // (1 - fx, fx)
    // a (1 - f) + b f per row, then up + (down - up) fy, as BilinearSampler.
    const __m256i up = _mm256_madd_epi16(upper, wx);
    const __m256i down = _mm256_madd_epi16(lower, wx);
    const __m256i value =
        _mm256_add_epi32(_mm256_slli_epi32(up, kLinearBits), _mm256_mullo_epi32(_mm256_sub_epi32(down, up), fy));
    const __m256i rounded =
        _mm256_srli_epi32(_mm256_add_epi32(value, _mm256_set1_epi32(1 << (2 * kLinearBits - 1))), 2 * kLinearBits);
    StoreEight<kStep>(rounded, out);
    return true;
}

// The cubic weights as 16-bit pairs (taps 0 and 1, taps 2 and 3) per step.
struct CubicPairs {
    uint32_t pair[kCubicSteps][2];
};
constexpr CubicPairs MakeCubicPairs() {
    CubicPairs pairs{};
    for (int32_t n = 0; n < kCubicSteps; ++n) {
        const CubicWeights& w = kCubicTable[size_t(n)];
        pairs.pair[n][0] = (uint32_t(w.tap[0]) & 0xFFFF) | uint32_t(w.tap[1]) << 16;
        pairs.pair[n][1] = (uint32_t(w.tap[2]) & 0xFFFF) | uint32_t(w.tap[3]) << 16;
    }
    return pairs;
}
constexpr CubicPairs kCubicPairs = MakeCubicPairs();

template <int32_t kStep>
[[gnu::target("avx2"), gnu::always_inline]] inline bool BicubicEight(const Taps& in, const Limits& limits,
                                                                   const SourcePoint* at, uint8_t* out) {
    const Eight p = LoadEight(at);
    const __m256i one = _mm256_set1_epi32(1);
    // The window's first row and column, one before the floor.
    const __m256i row = _mm256_sub_epi32(_mm256_srai_epi32(p.rows, 16), one);
    const __m256i col = _mm256_sub_epi32(_mm256_srai_epi32(p.cols, 16), one);
    const __m256i inside = _mm256_and_si256(AtMost(row, limits.rowMost), AtMost(col, limits.colMost));
    if (_mm256_movemask_epi8(inside) != -1) return false;
    const Offsets8 offsets = Spill(Offsets<kStep>(row, col, limits.stride));
    const __m256i fraction = _mm256_set1_epi32(0xFFFF);
    const __m256i sx = _mm256_srli_epi32(_mm256_and_si256(p.cols, fraction), 16 - kCubicStepBits);
    const __m256i sy = _mm256_srli_epi32(_mm256_and_si256(p.rows, fraction), 16 - kCubicStepBits);
    const int* pairs = reinterpret_cast<const int*>(kCubicPairs.pair);
    const __m256i wx01 = _mm256_i32gather_epi32(pairs, _mm256_slli_epi32(sx, 1), 4);
    const __m256i wx23 = _mm256_i32gather_epi32(pairs, _mm256_add_epi32(_mm256_slli_epi32(sx, 1), one), 4);
    const __m256i wy01 = _mm256_i32gather_epi32(pairs, _mm256_slli_epi32(sy, 1), 4);
    const __m256i wy23 = _mm256_i32gather_epi32(pairs, _mm256_add_epi32(_mm256_slli_epi32(sy, 1), one), 4);
    // The row weights back in 32 bits, sign extended.
    const __m256i wy[4] = {_mm256_srai_epi32(_mm256_slli_epi32(wy01, 16), 16), _mm256_srai_epi32(wy01, 16),
                           _mm256_srai_epi32(_mm256_slli_epi32(wy23, 16), 16), _mm256_srai_epi32(wy23, 16)};
    __m256i sum = _mm256_setzero_si256();
    const uint8_t* line = in.input;
    for (int j = 0; j < 4; ++j, line += in.stride) {
        __m256i taps01, taps23;
        if constexpr (kStep == 1) {
            const __m256i words = Gather(line, offsets);
            taps01 = BytePairs<0, 1>(words);
            taps23 = BytePairs<2, 3>(words);
        } else if constexpr (kStep == 3) {
            taps01 = BytePairs<0, 3>(Gather(line, offsets));
            taps23 = BytePairs<0, 3>(Gather(line + 6, offsets));
        } else {
            static_assert(kStep == 4);
            const __m256i low = _mm256_set1_epi32(0xFF), highByte = _mm256_set1_epi32(0xFF0000);
            taps01 = _mm256_or_si256(_mm256_and_si256(Gather(line, offsets), low),
                                     _mm256_and_si256(_mm256_slli_epi32(Gather(line + 4, offsets), 16), highByte));
            taps23 = _mm256_or_si256(_mm256_and_si256(Gather(line + 8, offsets), low),
                                     _mm256_and_si256(_mm256_slli_epi32(Gather(line + 12, offsets), 16), highByte));
        }
        const __m256i across = _mm256_add_epi32(_mm256_madd_epi16(taps01, wx01), _mm256_madd_epi16(taps23, wx23));
        sum = _mm256_add_epi32(sum, _mm256_mullo_epi32(across, wy[j]));
    }
    const __m256i value =
        _mm256_srai_epi32(_mm256_add_epi32(sum, _mm256_set1_epi32(1 << (2 * kCubicBits - 1))), 2 * kCubicBits);
    StoreEight<kStep>(value, out);  // the packs clamp to 0 to 255
    return true;
}

// The last column whose 32-bit word, read from its byte of the plane, stays
// inside the row's pixels: words end at most 3 bytes after their first.
template <int32_t kStep>
constexpr int32_t LastWordCol(int32_t lastCol) {
    return lastCol - (3 + kStep - 1) / kStep;
}

// Rows firstRow to endRow - 1, eight samples at a time where they are inside,
// each of the others (and the last few of a row) by the plain sampler.
template <class Sampler, int32_t kStep>
[[gnu::target("avx2")]] void SampleRowsOfStep(const PlaneJob& job, int32_t firstRow, int32_t endRow) {
    const Taps in = TapsFor<Sampler>(job, kStep, true);
    // The largest first row and column of a window wholly inside whose words stay
    // inside; none when the input is too small for the window.
    constexpr int32_t kTaps = Sampler::kTaps;
    constexpr int32_t kWordsFrom = kTaps == 1 ? 0 : kTaps == 2 ? (kStep == 4 ? 1 : 0) : (kStep == 1 ? 0 : kStep == 3 ? 2 : 3);
    const int32_t rowMost = job.inRows - kTaps;
    const int32_t colMost = std::min(job.inCols - kTaps, LastWordCol<kStep>(job.lastCol) - kWordsFrom);
    const bool anyInside = rowMost >= 0 && colMost >= 0;
    const Limits limits{_mm256_set1_epi32(rowMost), _mm256_set1_epi32(colMost), _mm256_set1_epi32(int32_t(in.stride))};
    for (int32_t y = firstRow; y < endRow; ++y) {
        const SourcePoint* at = job.map + ptrdiff_t(y) * job.cols;
        const SourcePoint* end = at + job.cols;
        uint8_t* out = job.output + y * job.outStride;
        if (anyInside) {
            for (; end - at >= 8; at += 8, out += 8 * kStep) {
                bool done;
                if constexpr (std::is_same_v<Sampler, NearestSampler>)
                    done = NearestEight<kStep>(in, limits, at, out);
                else if constexpr (std::is_same_v<Sampler, BilinearSampler>)
                    done = BilinearEight<kStep>(in, limits, at, out);
                else
                    done = BicubicEight<kStep>(in, limits, at, out);
                if (done) continue;
                for (int i = 0; i < 8; ++i) out[i * kStep] = Sampler::Sample(in, at[i]);
            }
        }
        for (; at != end; ++at, out += kStep) *out = Sampler::Sample(in, *at);
    }
}

}  // namespace

void SampleRowsWide(const PlaneJob& job, int32_t firstRow, int32_t endRow) {
    switch (job.method) {
    case kInterpNearest:
        switch (job.inStep) {
        case 1: return SampleRowsOfStep<NearestSampler, 1>(job, firstRow, endRow);
        case 3: return SampleRowsOfStep<NearestSampler, 3>(job, firstRow, endRow);
        default: return SampleRowsOfStep<NearestSampler, 4>(job, firstRow, endRow);
        }
    case kInterpBicubic:
        switch (job.inStep) {
        case 1: return SampleRowsOfStep<BicubicSampler, 1>(job, firstRow, endRow);
        case 3: return SampleRowsOfStep<BicubicSampler, 3>(job, firstRow, endRow);
        default: return SampleRowsOfStep<BicubicSampler, 4>(job, firstRow, endRow);
        }
    default:
        switch (job.inStep) {
        case 1: return SampleRowsOfStep<BilinearSampler, 1>(job, firstRow, endRow);
        case 3: return SampleRowsOfStep<BilinearSampler, 3>(job, firstRow, endRow);
        default: return SampleRowsOfStep<BilinearSampler, 4>(job, firstRow, endRow);
        }
    }
}

}  // namespace resampler

#endif

// FixMul and FracMul on four 32-bit lanes at once, for the kernels' pixel loops
// where the processor has SSE2, and on eight where it has AVX2. Each lane is the product rounded half up, as the
// library's operation gives it (engine/products.h), whenever that product fits in
// 32 bits; a lane whose product would be pinned is reported, so that the caller
// makes those pixels one at a time.
//
// SSE2 multiplies only unsigned lanes (two 32 x 32 -> 64-bit products per
// instruction). The signed product is the unsigned one less 2^32 times b for a
// negative a and 2^32 times a for a negative b, modulo 2^64, which is all the
// bits a rounded shift of at most 30 needs: the result is bits kShift to
// kShift + 31 of the sum, and it fits when the bits above it are copies of its sign.
#pragma once

#if defined(__SSE2__)
#include <immintrin.h>

namespace lanes {

struct Products {
    __m128i value;  // four int32 results
    __m128i fits;   // all ones in the lanes whose product fits in 32 bits
};

// (a * b + 2^(kShift - 1)) >> kShift in each lane, for kShift 16 (FixMul) or 30
// (FracMul).
template <int kShift>
inline Products RoundedProducts(__m128i a, __m128i b) {
    static_assert(kShift >= 1 && kShift <= 31);
    const __m128i high = _mm_setr_epi32(0, -1, 0, -1);
    // The terms that make the unsigned products signed, in the lanes' high words.
    const __m128i fix = _mm_add_epi32(_mm_and_si128(_mm_srai_epi32(a, 31), b), _mm_and_si128(_mm_srai_epi32(b, 31), a));
    const __m128i half = _mm_set1_epi64x(int64_t(1) << (kShift - 1));
    __m128i even = _mm_mul_epu32(a, b);                                        // lanes 0 and 2
    __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));  // lanes 1 and 3
    even = _mm_add_epi64(_mm_sub_epi64(even, _mm_slli_epi64(fix, 32)), half);
    odd = _mm_add_epi64(_mm_sub_epi64(odd, _mm_and_si128(fix, high)), half);
    const __m128i low = _mm_setr_epi32(-1, 0, -1, 0);
    const __m128i value = _mm_or_si128(_mm_and_si128(_mm_srli_epi64(even, kShift), low),
                                       _mm_slli_epi64(_mm_srli_epi64(odd, kShift), 32));
    // The high words of the four sums: bits kShift + 31 to 63 of each must agree.
    const __m128i tops = _mm_or_si128(_mm_srli_epi64(even, 32), _mm_and_si128(odd, high));
    const __m128i fits = _mm_cmpeq_epi32(_mm_srai_epi32(tops, kShift - 1), _mm_srai_epi32(tops, 31));
    return {value, fits};
}

// The same on eight lanes, where the processor has AVX2 (chosen at run time by
// the caller): its multiply is signed, so the products need no correction.
struct WideProducts {
    __m256i value;  // eight int32 results
    __m256i fits;   // all ones in the lanes whose product fits in 32 bits
};

template <int kShift>
[[gnu::target("avx2"), gnu::always_inline]] inline WideProducts RoundedProducts(__m256i a, __m256i b) {
    static_assert(kShift >= 1 && kShift <= 31);
    const __m256i half = _mm256_set1_epi64x(int64_t(1) << (kShift - 1));
    // Lanes 0, 2, 4, 6 and then 1, 3, 5, 7 as 64-bit sums, each in a 64-bit lane.
    const __m256i even = _mm256_add_epi64(_mm256_mul_epi32(a, b), half);
    const __m256i odd = _mm256_add_epi64(_mm256_mul_epi32(_mm256_srli_epi64(a, 32), _mm256_srli_epi64(b, 32)), half);
    const __m256i value = _mm256_blend_epi32(_mm256_srli_epi64(even, kShift),
                                             _mm256_slli_epi64(_mm256_srli_epi64(odd, kShift), 32), 0xAA);
    // The high words of the eight sums: bits kShift + 31 to 63 of each must agree.
    const __m256i tops = _mm256_blend_epi32(_mm256_srli_epi64(even, 32), odd, 0xAA);
    const __m256i fits = _mm256_cmpeq_epi32(_mm256_srai_epi32(tops, kShift - 1), _mm256_srai_epi32(tops, 31));
    return {value, fits};
}

}  // namespace lanes

#endif

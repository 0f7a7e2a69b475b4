// The radii of a run of pixels that share a row, for the kernels' pixel loops.
//
// A kernel's radius is Hypot(dx >> 13, dy8), limited to maxrad. The library's
// Hypot takes its legs as int16 and computes, in IEEE doubles, the square root
// of the exact sum of their squares, adds one half and truncates, pinning the
// result to 32767. Where the processor has SSE2 the same operations are made here
// on two pixels at once: the squares and their sum are exact in doubles whichever
// way they are formed, the square root, the addition of the half and the
// truncation are the same correctly rounded operations per lane, so every radius
// is the library's bit for bit. Elsewhere the library is called for each pixel.
// The engine's tests compare both forms over every leg the kernels can give.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "boundary/support.h"

namespace radii {

// The radii by the library's call: out[i] = min(Hypot(dx[i] >> 13, dy8), maxrad),
// maxrad at most 32767.
inline void ByCalls(const void* storage, const Fixed* dx, int32_t count, int32_t dy8, int32_t maxrad,
                    int32_t* out) {
    for (int32_t i = 0; i < count; ++i) {
        const int32_t r = Hypot(storage, int16_t(dx[i] >> 13), int16_t(dy8));
        out[i] = r > maxrad ? maxrad : r;
    }
}

#if defined(__SSE2__)
// The same radii, two at a time in double lanes.
inline void InLanes(const Fixed* dx, int32_t count, int32_t dy8, int32_t maxrad, int32_t* out) {
    const double b = double(int16_t(dy8));
    const __m128d bSquared = _mm_set1_pd(b * b);
    const __m128d half = _mm_set1_pd(0.5);
    const __m128i limit = _mm_set1_epi32(maxrad);
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dx + i));
        // dx >> 13 as Hypot's int16 leg, sign-extended back to 32 bits.
        const __m128i a = _mm_srai_epi32(_mm_slli_epi32(_mm_srai_epi32(d, 13), 16), 16);
        const __m128d low = _mm_cvtepi32_pd(a);
        const __m128d high = _mm_cvtepi32_pd(_mm_shuffle_epi32(a, _MM_SHUFFLE(1, 0, 3, 2)));
        const __m128d lowRoot = _mm_add_pd(_mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(low, low), bSquared)), half);
        const __m128d highRoot = _mm_add_pd(_mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(high, high), bSquared)), half);
        const __m128i r = _mm_unpacklo_epi64(_mm_cvttpd_epi32(lowRoot), _mm_cvttpd_epi32(highRoot));
        // At most 46341, so below the pin at 32767 whenever maxrad is.
        const __m128i above = _mm_cmpgt_epi32(r, limit);
        const __m128i limited = _mm_or_si128(_mm_and_si128(above, limit), _mm_andnot_si128(above, r));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), limited);
    }
    for (; i < count; ++i) {
        const double a = double(int16_t(dx[i] >> 13));
        const int32_t r = _mm_cvttsd_si32(_mm_add_sd(_mm_sqrt_sd(_mm_setzero_pd(), _mm_set_sd(a * a + b * b)), half));
        out[i] = r > maxrad ? maxrad : r;
    }
}
#endif

// The kernels' form: in lanes where the processor has them.
inline void OfRow(const void* storage, const Fixed* dx, int32_t count, int32_t dy8, int32_t maxrad,
                  int32_t* out) {
#if defined(__SSE2__)
    (void)storage;
    InLanes(dx, count, dy8, maxrad, out);
#else
    ByCalls(storage, dx, count, dy8, maxrad, out);
#endif
}

}  // namespace radii

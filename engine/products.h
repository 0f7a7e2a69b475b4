// FixMul and FracMul for the kernels' pixel loops, computed in place instead of
// called across the library boundary. Both operations are fully defined (the
// product of two 32-bit values, rounded half toward plus infinity, pinned to the
// 32-bit range), so these forms give the library's bits exactly; the engine's
// tests check them against the library's calls on edges, overflows and a large
// random sample, and exhaustively over the mask weights the kernels use.
#pragma once

#include <cstdint>

#include "boundary/support.h"

namespace products {

// (a * b) / 2^shift, rounded half up, pinned to [INT32_MIN, INT32_MAX]. The
// product of two int32 fits in int64 and adding the half cannot overflow it; the
// result fits exactly when the bits above it are all copies of its sign.
template <int kShift>
inline int32_t Rounded(int32_t a, int32_t b) {
    const int64_t rounded = int64_t(a) * int64_t(b) + (int64_t(1) << (kShift - 1));
    const int32_t above = int32_t(rounded >> (31 + kShift));  // arithmetic shift: floor
    if (__builtin_expect(uint32_t(above) + 1 <= 1, 1)) return int32_t(uint64_t(rounded) >> kShift);
    return rounded < 0 ? INT32_MIN : INT32_MAX;
}

}  // namespace products

// FixMul(a, b): Fixed (16.16) times Fixed.
inline Fixed FixMulInline(Fixed a, Fixed b) { return products::Rounded<16>(a, b); }
// FracMul(a, b): Fract (2.30) times Fract, or any value times a Fract.
inline Fract FracMulInline(Fract a, Fract b) { return products::Rounded<30>(a, b); }

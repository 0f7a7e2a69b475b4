// Fixed (16.16) and Fract (2.30) products and quotients, exact: computed in 64 bits,
// then rounded (products: half up) or truncated (quotients: toward zero), and pinned.
#include <cstdint>

#include "boundary/support.h"

namespace {

constexpr int32_t kLargest = 0x7FFFFFFF;
constexpr int32_t kSmallest = int32_t(0x80000000u);

int32_t Pin(int64_t value) {
    if (value > kLargest) return kLargest;
    if (value < kSmallest) return kSmallest;
    return int32_t(value);
}

// (a * b) / 2^shift, rounded half toward plus infinity. The product of two int32
// fits in int64; adding the half cannot overflow it. The engine calls FixMul and
// FracMul for every pixel, so the test that the result fits is one comparison on
// the bits above it, which are all copies of its sign exactly when it fits.
inline int32_t RoundedProduct(int32_t a, int32_t b, int shift) {
    const int64_t rounded = int64_t(a) * int64_t(b) + (int64_t(1) << (shift - 1));
    const int32_t above = int32_t(rounded >> (31 + shift));  // arithmetic shift: floor
    if (__builtin_expect(uint32_t(above) + 1 <= 1, 1)) return int32_t(uint64_t(rounded) >> shift);
    return rounded < 0 ? kSmallest : kLargest;
}

// (a * 2^shift) / b, truncated toward zero. |a| * 2^30 < 2^62 fits in int64.
int32_t TruncatedQuotient(int32_t a, int32_t b, int shift) {
    if (b == 0) return a < 0 ? kSmallest : kLargest;
    const int64_t scaled = int64_t(a) * (int64_t(1) << shift);
    return Pin(scaled / int64_t(b));  // C++ division truncates toward zero
}

}  // namespace

extern "C" {

Fixed FixMul(Fixed a, Fixed b) { return RoundedProduct(a, b, 16); }
Fixed FixDiv(Fixed a, Fixed b) { return TruncatedQuotient(a, b, 16); }
Fixed FixRatio(int16_t a, int16_t b) { return TruncatedQuotient(a, b, 16); }
Fract FracMul(Fract a, Fract b) { return RoundedProduct(a, b, 30); }
Fract FracDiv(Fract a, Fract b) { return TruncatedQuotient(a, b, 30); }

}  // extern "C"

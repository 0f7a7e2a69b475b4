// Lengths of (a, b): the integer nearest to sqrt(a*a + b*b), exact for every pair.
//
// The engine calls one of these per pixel, so each is a double square root and a
// rounding, with an integer correction only where a double cannot hold the sum.
// The square root is the correctly rounded IEEE operation on every platform.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "boundary/support.h"

namespace {

// The storage carries a tag so that a record whose table was never prepared is
// recognisable in a debugger; the lengths themselves need nothing from it.
constexpr char kTag[8] = {'W', 'v', 'H', 'y', 'p', 't', '0', '1'};

// sqrt(s) rounded to an integer, s below 2^63. For s < 2^53 (exact in a double) it
// is the nearest integer: sqrt(s) is never within 1/(8 sqrt(s) + 4) of a half-way
// point, since (n + 1/2)^2 = n^2 + n + 1/4 is never an integer, and that is far more
// than the error of the rounded square root and of adding the half.
uint32_t RoundedSqrt(double s) { return uint32_t(std::sqrt(s) + 0.5); }

}  // namespace

extern "C" {

void InitHypotTable(void* storage) {
    std::memset(storage, 0, kHypotStorageBytes);
    std::memcpy(storage, kTag, sizeof kTag);
}

int16_t Hypot(const void*, int16_t a, int16_t b) {
    // At most 2 * 32768^2 = 2^31: exact in a uint32 and in a double.
    const uint32_t sum = uint32_t(int32_t(a) * a) + uint32_t(int32_t(b) * b);
    const uint32_t length = RoundedSqrt(double(sum));
    return length > 32767 ? int16_t(32767) : int16_t(length);
}

int32_t HypotWide(const void*, int32_t a, int32_t b) {
    // At most 2 * 2^62 = 2^63: exact in a uint64, rounded in a double.
    const uint64_t sum = uint64_t(int64_t(a) * a) + uint64_t(int64_t(b) * b);
    uint64_t n = RoundedSqrt(double(sum));
    // n is the nearest integer exactly when n^2 - n < sum <= n^2 + n. Above 2^53 the
    // double sum is off by at most 2^10, which moves the root by far less than one.
    const uint64_t square = n * n;
    if (sum > square + n)
        ++n;
    else if (n > 0 && sum <= square - n)
        --n;
    return n > 0x7FFFFFFF ? int32_t(0x7FFFFFFF) : int32_t(n);
}

}  // extern "C"

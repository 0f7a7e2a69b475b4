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
    // The engine's per-pixel call, so nothing but the arithmetic, rounded as in
    // RoundedSqrt: each square fits an int32 (at most 2^30) and their sum, at most
    // 2^31, is exact in a double; the rounded root, at most 46341, fits an int32
    // too, so no unsigned conversions.
    const double sum = double(int32_t(a) * a) + double(int32_t(b) * b);
    const int32_t length = int32_t(std::sqrt(sum) + 0.5);
    return length > 32767 ? int16_t(32767) : int16_t(length);
}

int32_t HypotWide(const void*, int32_t a, int32_t b) {
    // The engine's per-pixel call on the larger images, whose legs are below 2^15:
    // legs below 2^26 give a sum below 2^53, exact in a double, whose rounded root is
    // the nearest integer (RoundedSqrt) and fits an int32.
    constexpr int32_t kExactLeg = 1 << 26;
    if (uint32_t(a) + kExactLeg < uint32_t(2 * kExactLeg) && uint32_t(b) + kExactLeg < uint32_t(2 * kExactLeg)) {
        const double sum = double(a) * a + double(b) * b;
        return int32_t(std::sqrt(sum) + 0.5);
    }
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

// Lengths of (a, b): the integer nearest to sqrt(a*a + b*b), exact for every pair.
//
// The square root comes from a double (every sum here is exact in a double) and is
// then corrected with integer arithmetic, so the result does not depend on how a
// platform rounds its square root.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "boundary/support.h"

namespace {

// The storage carries a tag so that a record whose table was never prepared is
// recognisable in a debugger; Hypot itself needs nothing from it.
constexpr char kTag[8] = {'W', 'v', 'H', 'y', 'p', 't', '0', '1'};

// floor(sqrt(s)) for any s below 2^63.
uint64_t FloorSqrt(uint64_t s) {
    uint64_t r = uint64_t(std::sqrt(double(s)));
    while (r * r > s) --r;
    while ((r + 1) * (r + 1) <= s) ++r;
    return r;
}

// The integer nearest to sqrt(s); exactly half-way cannot happen for integer s,
// since (r + 1/2)^2 = r^2 + r + 1/4 is never an integer.
uint64_t NearestSqrt(uint64_t s) {
    const uint64_t r = FloorSqrt(s);
    return (s - r * r > r) ? r + 1 : r;
}

uint64_t SumOfSquares(int64_t a, int64_t b) { return uint64_t(a * a) + uint64_t(b * b); }

}  // namespace

extern "C" {

void InitHypotTable(void* storage) {
    std::memset(storage, 0, kHypotStorageBytes);
    std::memcpy(storage, kTag, sizeof kTag);
}

int16_t Hypot(const void*, int16_t a, int16_t b) {
    const uint64_t length = NearestSqrt(SumOfSquares(a, b));
    return length > 32767 ? int16_t(32767) : int16_t(length);
}

int32_t HypotWide(const void*, int32_t a, int32_t b) {
    const uint64_t length = NearestSqrt(SumOfSquares(a, b));
    return length > 0x7FFFFFFF ? int32_t(0x7FFFFFFF) : int32_t(length);
}

}  // extern "C"

// FracSin and FracCos against a high-precision reference, densely: long double
// (64-bit significand), and __float128 where the long double value lies too close to
// a half-way point between two Fracts to decide.
#include <cmath>
#include <cstdint>
#include <random>

#include <gtest/gtest.h>
#include <quadmath.h>

#include "boundary/support.h"

namespace {

// The Fract nearest sin or cos of angle / 65536; fails the test when even __float128
// cannot decide.
Fract ReferenceFract(Fixed angle, bool cosine) {
    const long double x = static_cast<long double>(angle) / 65536.0L;
    const long double v = (cosine ? cosl(x) : sinl(x)) * 1073741824.0L;
    const long double whole = floorl(v);
    const long double fromHalf = v - whole - 0.5L;
    if (fabsl(fromHalf) > 0x1p-20L) return Fract(whole) + (fromHalf > 0 ? 1 : 0);

    const __float128 xq = static_cast<__float128>(angle) / 65536;
    const __float128 vq = (cosine ? cosq(xq) : sinq(xq)) * 1073741824;
    const __float128 wholeq = floorq(vq);
    const __float128 fromHalfq = vq - wholeq - __float128(0.5);
    EXPECT_GT(static_cast<double>(fabsq(fromHalfq)), 0x1p-80) << "reference undecided at " << angle;
    return Fract(static_cast<int64_t>(wholeq)) + (fromHalfq > 0 ? 1 : 0);
}

void ExpectMatchesReference(Fixed angle, int* failures) {
    const Fract s = FracSin(angle), c = FracCos(angle);
    const Fract wantS = ReferenceFract(angle, false), wantC = ReferenceFract(angle, true);
    if (s != wantS || c != wantC) {
        ++*failures;
        ADD_FAILURE() << "angle " << angle << ": sin " << s << " (want " << wantS << "), cos " << c
                      << " (want " << wantC << ")";
    }
}

// Every angle within 16 radians of zero: all the small arguments where the sine is
// tiny and the cosine close to one.
TEST(FracTrigReference, EveryAngleNearZero) {
    int failures = 0;
    for (Fixed angle = -(1 << 20); angle <= (1 << 20) && failures < 10; ++angle)
        ExpectMatchesReference(angle, &failures);
}

// Random angles over the whole int32 range, and the neighbourhoods of multiples of
// pi/2, where the reduced argument is smallest.
TEST(FracTrigReference, RandomAnglesAndQuarterTurns) {
    int failures = 0;
    std::mt19937 rng(1234);
    for (int i = 0; i < 1000000 && failures < 10; ++i) ExpectMatchesReference(Fixed(rng()), &failures);
    for (int64_t k = -20861; k <= 20861 && failures < 10; k += 7) {
        const int64_t centre = std::llround(static_cast<long double>(k) * 1.5707963267948966192L * 65536.0L);
        for (int64_t angle = centre - 3; angle <= centre + 3; ++angle)
            if (angle >= INT32_MIN && angle <= INT32_MAX) ExpectMatchesReference(Fixed(angle), &failures);
    }
}

}  // namespace

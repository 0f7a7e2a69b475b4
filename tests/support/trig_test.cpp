// FracSin and FracCos: known angles (among them the ones closest to a half-way point
// between two Fracts), symmetry, and one checksum over a dense sequence of angles that
// both builds must reproduce bit for bit.
#include <cstdint>

#include <gtest/gtest.h>

#include "boundary/support.h"

namespace {

constexpr int32_t kFractOne = 0x40000000;

struct TrigCase {
    const char* name;
    Fixed angle;  // radians
    Fract sine, cosine;
};

// Expected values computed to 300 bits and rounded to the nearest Fract.
const TrigCase kTrigCases[] = {
    {"zero", 0, 0, kFractOne},
    {"one unit", 1, 0x4000, kFractOne},
    {"two units: cosine 0.5 - 4e-11 below one unit short of 1.0", 2, 0x8000, kFractOne},
    {"three units", 3, 0xC000, 0x3FFFFFFF},
    {"minus three units", -3, -0xC000, 0x3FFFFFFF},
    {"pi/2 rounded down", 0x1921F, kFractOne, 0x2D51},
    {"pi/2 rounded up", 0x19220, kFractOne, -0x12AF},
    {"the engine's shortened pi", 0x3243C, 0xDAA2, -0x3FFFFFFF},
    {"pi: the cosine is exactly -1.0", 0x3243F, 0x1AA2, -kFractOne},
    {"2 pi", 0x6487E, -0x3544, kFractOne},
    {"one radian", 0x10000, 0x35DAA91E, 0x2294501F},
    {"minus one radian", -0x10000, -0x35DAA91E, 0x2294501F},
    {"the engine's ridge angle at 20 ridges", 0x7DA960, -0x222954, 0x3FFFF6E2},
    {"the largest angle", 0x7FFFFFFF, 0x3B61E7AA, 0x17DE7203},
    {"the smallest angle", INT32_MIN, -0x3B61FF88, 0x17DE36A1},
    {"minus the largest angle", -0x7FFFFFFF, -0x3B61E7AA, 0x17DE7203},
    // Angles whose sine or cosine lies within 1e-9 of a half-way point.
    {"sine 7e-11 from half-way", 0x63FF11C6, 0x3EBEE34D, 0xC9BDC7B},
    {"the same, negated", -0x63FF11C6, -0x3EBEE34D, 0xC9BDC7B},
    {"cosine 1.1e-10 from half-way", 0xCBA3A10, -0x18A41906, -0x3B10F525},
    {"cosine 1.2e-10 from half-way", 0x1FBEAD8D, 0x254DD1E0, -0x3401041E},
    {"cosine 4e-10 from half-way", 0x6FFCC618, -0x3F13B358, 0xAD49585},
    {"sine 4.4e-10 from half-way", 0x6A04706B, -0xDFAA52A, -0x3E7464F6},
    {"sine 5e-10 from half-way", 0x7297B30D, -0x1E46EC56, 0x3862A230},
};

TEST(FracTrig, KnownAngles) {
    for (const TrigCase& c : kTrigCases) {
        EXPECT_EQ(FracSin(c.angle), c.sine) << c.name;
        EXPECT_EQ(FracCos(c.angle), c.cosine) << c.name;
    }
}

// Odd sine, even cosine, results within [-1.0, 1.0], and sin^2 + cos^2 within what
// rounding both allows (|sin| + |cos| + 1/2 units of 2^-60), over angles of every size.
TEST(FracTrig, SymmetryAndRange) {
    uint32_t step = 1;
    for (int64_t a = 1; a <= INT32_MAX; a += step, step += step / 1024 + 1) {
        const Fixed angle = Fixed(a);
        const Fract s = FracSin(angle), c = FracCos(angle);
        ASSERT_EQ(FracSin(-angle), -s) << angle;
        ASSERT_EQ(FracCos(-angle), c) << angle;
        ASSERT_LE(s, kFractOne) << angle;
        ASSERT_GE(s, -kFractOne) << angle;
        ASSERT_LE(c, kFractOne) << angle;
        ASSERT_GE(c, -kFractOne) << angle;
        const int64_t excess = int64_t(s) * s + int64_t(c) * c - (int64_t(1) << 60);
        ASSERT_LE(excess < 0 ? -excess : excess, int64_t(1518500251)) << angle;
    }
}

// The engine's ridge factor is 1 - cos, which needs the cosine never to pass -1.0 and
// to reach it exactly: the angles within two units of pi give exactly -1.0.
TEST(FracTrig, CosineReachesMinusOneExactlyNearPi) {
    for (Fixed angle = 0x3243F - 64; angle <= 0x3243F + 64; ++angle) {
        const bool withinTwoUnits = angle >= 0x3243E && angle <= 0x32441;
        EXPECT_EQ(FracCos(angle) == -kFractOne, withinTwoUnits) << angle;
        EXPECT_GE(FracCos(angle), -kFractOne) << angle;
    }
}

// Every angle within 4 radians of zero and a regular stride through all of int32:
// the same bits in both builds, whatever each platform's libm does.
TEST(FracTrig, SameBitsInEveryBuild) {
    uint64_t hash = 0xCBF29CE484222325ull;  // FNV-1a over the 32-bit results
    auto mix = [&hash](Fract value) {
        hash ^= uint32_t(value);
        hash *= 0x100000001B3ull;
    };
    for (Fixed angle = -(1 << 18); angle <= (1 << 18); ++angle) {
        mix(FracSin(angle));
        mix(FracCos(angle));
    }
    for (int64_t angle = INT32_MIN; angle <= INT32_MAX; angle += 4099) {
        mix(FracSin(Fixed(angle)));
        mix(FracCos(Fixed(angle)));
    }
    EXPECT_EQ(hash, 0xC01ACB6E8C8F1C5Aull);
}

}  // namespace

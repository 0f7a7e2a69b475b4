// Lengths from Hypot and HypotWide: the nearest integer to the exact root, at the
// boundaries where the rounding changes, where the sum no longer fits a double, and
// where the result is pinned; and agreement of the two.
#include <cstdint>
#include <random>
#include <span>

#include <gtest/gtest.h>

#include "boundary/support.h"

namespace {

// The integer nearest to sqrt(a*a + b*b), bit by bit: the floor of the root, then up
// by one when the sum lies beyond (r + 1/2)^2, that is beyond r*r + r.
uint64_t NearestRootReference(int64_t a, int64_t b) {
    const uint64_t sum = uint64_t(a * a) + uint64_t(b * b);
    uint64_t root = 0;
    for (int bit = 31; bit >= 0; --bit) {
        const uint64_t trial = root | (uint64_t(1) << bit);
        if (trial * trial <= sum) root = trial;
    }
    return sum - root * root > root ? root + 1 : root;
}

int32_t HypotReference(int32_t a, int32_t b) {
    const uint64_t r = NearestRootReference(int16_t(a), int16_t(b));
    return r > 32767 ? 32767 : int32_t(r);
}

int32_t HypotWideReference(int32_t a, int32_t b) {
    const uint64_t r = NearestRootReference(a, b);
    return r > 0x7FFFFFFF ? 0x7FFFFFFF : int32_t(r);
}

struct LengthCase {
    const char* name;
    int32_t a, b;
    int32_t expected;
};

typedef int32_t (*LengthOf)(const void* storage, int32_t a, int32_t b);

int32_t HypotOf(const void* storage, int32_t a, int32_t b) { return Hypot(storage, int16_t(a), int16_t(b)); }

// Each case with its legs as given and swapped, and the reference on the same legs.
void ExpectLengths(const void* storage, std::span<const LengthCase> cases, LengthOf length,
                   int32_t (*reference)(int32_t, int32_t)) {
    for (const LengthCase& c : cases) {
        EXPECT_EQ(length(storage, c.a, c.b), c.expected) << c.name;
        EXPECT_EQ(length(storage, c.b, c.a), c.expected) << c.name << " (legs swapped)";
        EXPECT_EQ(reference(c.a, c.b), c.expected) << c.name << " (reference)";
    }
}

class HypotTest : public ::testing::Test {
protected:
    void SetUp() override { InitHypotTable(storage); }
    alignas(8) uint8_t storage[kHypotStorageBytes];
};

// For r = t*t: (t*t, t) has the sum r*r + r, the largest that still rounds to r, and
// (t*t - 1, t) the sum r*r - r + 1, the smallest that rounds to r.
const LengthCase kHypotCases[] = {
    {"zero", 0, 0, 0},
    {"3-4-5", 3, 4, 5},
    {"3-4-5 negative", -3, -4, 5},
    {"one leg", 0, -1234, 1234},
    {"largest sum rounding down", 181 * 181, 181, 32761},
    {"smallest sum rounding up", 181 * 181 - 1, 181, 32761},
    {"largest sum rounding down, small", 3 * 3, 3, 9},
    {"smallest sum rounding up, small", 3 * 3 - 1, 3, 9},
    {"1-1 rounds to 1", 1, 1, 1},
    {"the engine's 100 x 60 rectangle", 400, 400, 566},
    {"the widest unpinned diagonal", 23168, 23168, 32764},
    {"just fits", 23170, 23170, 32767},
    {"pinned diagonal", 23171, 23171, 32767},
    {"largest leg", 32767, 0, 32767},
    {"smallest leg pins", -32768, 0, 32767},
    {"both smallest pin", -32768, -32768, 32767},
    {"largest and smallest pin", 32767, -32768, 32767},
};

TEST_F(HypotTest, BoundaryCases) { ExpectLengths(storage, kHypotCases, HypotOf, HypotReference); }

// Sums above 2^53 are rounded in a double; the rows with t = 46340 sit on both sides
// of a rounding boundary there.
const LengthCase kHypotWideCases[] = {
    {"zero", 0, 0, 0},
    {"3-4-5 scaled", 300000, -400000, 500000},
    {"the widest 16-bit diagonal", 23168, 23168, 32764},
    {"a diagonal beyond 16 bits", 23171, 23171, 32769},
    {"largest sum rounding down, 16 bits", 181 * 181, 181, 32761},
    {"largest sum rounding down, above 2^53", 46340 * 46340, 46340, 2147395600},
    {"smallest sum rounding up, above 2^53", 46340 * 46340 - 1, 46340, 2147395600},
    {"largest sum rounding down, just above 2^53", 9742 * 9742, 9742, 94906564},
    {"smallest sum rounding up, just above 2^53", 9742 * 9742 - 1, 9742, 94906564},
    {"largest leg", 0x7FFFFFFF, 0, 0x7FFFFFFF},
    {"largest leg and one", 0x7FFFFFFF, 1, 0x7FFFFFFF},
    {"largest leg and the largest sum rounding down", 0x7FFFFFFF, 46340, 0x7FFFFFFF},
    {"largest leg and the smallest sum rounding up pins", 0x7FFFFFFF, 46341, 0x7FFFFFFF},
    {"smallest leg pins", INT32_MIN, 0, 0x7FFFFFFF},
    {"both smallest pin", INT32_MIN, INT32_MIN, 0x7FFFFFFF},
    {"a large diagonal", 1518500000, 1518500000, 2147483294},
};

TEST_F(HypotTest, WideBoundaryCases) {
    ExpectLengths(storage, kHypotWideCases, HypotWide, HypotWideReference);
}

TEST_F(HypotTest, MatchesExactReferenceAndAgreesWithWide) {
    std::mt19937 rng(7);
    for (int i = 0; i < 1000000; ++i) {
        const uint32_t bits = rng();
        const int16_t a = int16_t(bits), b = int16_t(bits >> 16);
        const int16_t length = Hypot(storage, a, b);
        ASSERT_EQ(length, HypotReference(a, b)) << a << ", " << b;
        const int32_t wide = HypotWide(storage, a, b);
        if (length < 32767)
            ASSERT_EQ(wide, length) << a << ", " << b;
        else
            ASSERT_GE(wide, 32767) << a << ", " << b;
    }
}

// Every sum of a row: one leg sweeps the whole int16 range against a few fixed ones.
TEST_F(HypotTest, WholeRowsMatchExactReference) {
    const int16_t kFixedLegs[] = {0, 1, -7, 181, 4000, -23168, 32767, -32768};
    for (int16_t b : kFixedLegs) {
        for (int32_t a = -32768; a <= 32767; ++a)
            ASSERT_EQ(Hypot(storage, int16_t(a), b), HypotReference(int16_t(a), b)) << a << ", " << b;
    }
}

// Legs of every bit length, so that sums on both sides of 2^53 come up often.
TEST_F(HypotTest, WideMatchesExactReference) {
    std::mt19937_64 rng(11);
    auto leg = [&rng]() {
        const uint64_t bits = rng();
        const int length = int(bits % 32) + 1;
        const uint32_t magnitude = uint32_t(bits >> 32) >> (32 - length);
        return int32_t((bits >> 8) & 1 ? 0u - magnitude : magnitude);
    };
    for (int i = 0; i < 1000000; ++i) {
        const int32_t a = leg(), b = leg();
        ASSERT_EQ(HypotWide(storage, a, b), HypotWideReference(a, b)) << a << ", " << b;
    }
}

}  // namespace

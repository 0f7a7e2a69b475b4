// Fixed and Fract products and quotients: rounding, truncation and pinning at their
// boundaries, the engine's own numbers, and a dense comparison with a slow reference.
#include <cstdint>
#include <random>

#include <gtest/gtest.h>

#include "boundary/support.h"

namespace {

constexpr int32_t kMax = 0x7FFFFFFF;
constexpr int32_t kMin = INT32_MIN;
// 1.0 with 16 fraction bits.
constexpr int32_t kFixedOne = 0x10000;
// 1.0 with 30 fraction bits, so a Fract runs from -2 to just below 2.
constexpr int32_t kFractOne = 0x40000000;

enum class Op { FixMul, FixDiv, FixRatio, FracMul, FracDiv };

// FixRatio takes 16-bit operands, so only the low halves of a and b count for it. Reference
// narrows them the same way, which keeps the two comparable for any input.
int32_t Apply(Op op, int32_t a, int32_t b) {
    switch (op) {
    case Op::FixMul: return FixMul(a, b);
    case Op::FixDiv: return FixDiv(a, b);
    case Op::FixRatio: return FixRatio(int16_t(a), int16_t(b));
    case Op::FracMul: return FracMul(a, b);
    case Op::FracDiv: return FracDiv(a, b);
    }
    return 0;
}

// --- The slow reference: exact values in int64, rounded by remainders -------------

int32_t PinReference(int64_t v) { return v > kMax ? kMax : v < kMin ? kMin : int32_t(v); }

// p / 2^shift rounded half toward plus infinity, through a quotient and remainder.
int64_t RoundHalfUpReference(int64_t p, int shift) {
    const int64_t d = int64_t(1) << shift;
    // Division truncates toward zero, so r takes the sign of p. For p = -0x18000 and shift 16,
    // which is -1.5, q is -1 and r is -0x8000; the step below turns them into -2 and 0x8000.
    int64_t q = p / d, r = p % d;
    if (r < 0) {  // make the remainder non-negative: q becomes the floor
        q -= 1;
        r += d;
    }
    // A tie has 2 * r equal to d and goes up, so the -1.5 above ends as -1. With r non-negative,
    // one comparison serves both signs.
    return 2 * r >= d ? q + 1 : q;
}

// (a * 2^shift) / b truncated toward zero, from the magnitudes.
int32_t QuotientReference(int64_t a, int64_t b, int shift) {
    // There is no quotient to pin here, so the sign of the dividend alone picks the limit, and
    // zero counts as positive.
    if (b == 0) return a < 0 ? kMin : kMax;
    const bool negative = (a < 0) != (b < 0);
    // Unsigned division of the magnitudes drops the fraction, so both signs truncate toward zero:
    // -2 / 3 at shift 16 gives 131072 / 3 = 43690, then -43690. The largest shifted magnitude is
    // 2^31 * 2^30 = 2^61, which still fits int64_t.
    const uint64_t magnitude = (uint64_t(a < 0 ? -a : a) << shift) / uint64_t(b < 0 ? -b : b);
    // The sign goes on before pinning because the limits are not symmetric: -2^31 is a valid
    // result, while +2^31 must pin to kMax.
    return negative ? PinReference(-int64_t(magnitude)) : PinReference(int64_t(magnitude));
}

// Operands are widened before multiplying, so even kMin squared, 2^62, is exact. Fixed and Fract
// differ only in the shift, 16 or 30.
int32_t Reference(Op op, int32_t a, int32_t b) {
    switch (op) {
    case Op::FixMul: return PinReference(RoundHalfUpReference(int64_t(a) * b, 16));
    case Op::FracMul: return PinReference(RoundHalfUpReference(int64_t(a) * b, 30));
    case Op::FixDiv: return QuotientReference(a, b, 16);
    case Op::FixRatio: return QuotientReference(int16_t(a), int16_t(b), 16);
    case Op::FracDiv: return QuotientReference(a, b, 30);
    }
    return 0;
}

// --- Boundary cases -------------------------------------------------------------

struct ArithCase {
    const char* name;
    Op op;
    int32_t a, b;
    int32_t expected;
};

// Operands and results are raw integers, not scaled values. FixMul of 3 and 0x8000 is 3 * 32768 /
// 65536 = 1.5, which gives 2; FixRatio of 100 and 60 is 6553600 / 60 = 109226.67, cut to 109226.
const ArithCase kArithCases[] = {
    // Products round half toward plus infinity.
    {"FixMul 1.5 units rounds up", Op::FixMul, 3, 0x8000, 2},
    {"FixMul -1.5 units rounds up to -1", Op::FixMul, -3, 0x8000, -1},
    {"FixMul just below a half", Op::FixMul, 0x7FFF, 1, 0},
    {"FixMul -0.5 units gives 0", Op::FixMul, -1, 0x8000, 0},
    {"FixMul just beyond -0.5 units", Op::FixMul, -0x8001, 1, -1},
    {"FixMul one times one", Op::FixMul, kFixedOne, kFixedOne, kFixedOne},
    {"FixMul largest times one", Op::FixMul, kMax, kFixedOne, kMax},
    {"FixMul smallest times one", Op::FixMul, kMin, kFixedOne, kMin},
    {"FixMul smallest times minus one pins", Op::FixMul, kMin, -kFixedOne, kMax},
    {"FixMul overflow positive", Op::FixMul, 0x1000000, 0x1000000, kMax},
    {"FixMul overflow negative", Op::FixMul, 0x1000000, -0x1000000, kMin},
    {"FixMul smallest squared", Op::FixMul, kMin, kMin, kMax},
    {"FixMul exact -32768", Op::FixMul, -0x800000, 0x1000000, kMin},
    {"FixMul the engine's ridge angle", Op::FixMul, 0x3243C, 5 * 131072, 2058840},
    {"FracMul 1.5 units rounds up", Op::FracMul, 3, 1 << 29, 2},
    {"FracMul -1.5 units rounds up to -1", Op::FracMul, -3, 1 << 29, -1},
    {"FracMul one times one", Op::FracMul, kFractOne, kFractOne, kFractOne},
    {"FracMul -1 times -1", Op::FracMul, -kFractOne, -kFractOne, kFractOne},
    {"FracMul largest squared pins", Op::FracMul, kMax, kMax, kMax},
    {"FracMul smallest squared pins", Op::FracMul, kMin, kMin, kMax},
    {"FracMul smallest times largest pins", Op::FracMul, kMin, kMax, kMin},
    {"FracMul -2 times one", Op::FracMul, kMin, kFractOne, kMin},
    {"FracMul Fract by Fixed gives Fixed", Op::FracMul, kFractOne / 2, 10 * kFixedOne, 5 * kFixedOne},
    // Quotients truncate toward zero.
    {"FixDiv the engine's rotation for Amount 10", Op::FixDiv, 10, -57, -11497},
    {"FixDiv the engine's rotation for Amount -10", Op::FixDiv, -10, -57, 11497},
    {"FixDiv Amount 100", Op::FixDiv, 100, -57, -114975},
    {"FixDiv Amount -100", Op::FixDiv, -100, -57, 114975},
    {"FixDiv -2 / 3 truncates", Op::FixDiv, -2, 3, -43690},
    {"FixDiv 2 / 3 truncates", Op::FixDiv, 2, 3, 43690},
    {"FixDiv one by one", Op::FixDiv, kFixedOne, kFixedOne, kFixedOne},
    {"FixDiv largest result", Op::FixDiv, 0x7FFF, 1, 0x7FFF0000},
    {"FixDiv exactly -32768", Op::FixDiv, -0x8000, 1, kMin},
    {"FixDiv overflow positive", Op::FixDiv, 0x8000, 1, kMax},
    {"FixDiv overflow negative", Op::FixDiv, 0x8001, -1, kMin},
    {"FixDiv smallest by -1", Op::FixDiv, kMin, -1, kMax},
    {"FixDiv by zero positive", Op::FixDiv, 5, 0, kMax},
    {"FixDiv by zero negative", Op::FixDiv, -5, 0, kMin},
    {"FixDiv zero by zero counts as positive", Op::FixDiv, 0, 0, kMax},
    {"FixRatio squeeze of 100 x 60", Op::FixRatio, 100, 60, 109226},
    {"FixRatio unsqueeze of 100 x 60", Op::FixRatio, 60, 100, 39321},
    {"FixRatio square", Op::FixRatio, 300, 300, kFixedOne},
    {"FixRatio negative truncates", Op::FixRatio, -1, 3, -21845},
    {"FixRatio -32768 / 1 is exact", Op::FixRatio, -32768, 1, kMin},
    {"FixRatio -32768 / -1 pins", Op::FixRatio, -32768, -1, kMax},
    {"FixRatio 32767 / 1", Op::FixRatio, 32767, 1, 0x7FFF0000},
    {"FixRatio by zero positive", Op::FixRatio, 1, 0, kMax},
    {"FixRatio by zero negative", Op::FixRatio, -1, 0, kMin},
    {"FixRatio zero by zero", Op::FixRatio, 0, 0, kMax},
    {"FracDiv the engine's envelope at the centre", Op::FracDiv, 400, 400, kFractOne},
    {"FracDiv beyond the envelope", Op::FracDiv, -1, 400, -2684354},
    {"FracDiv half", Op::FracDiv, 1, 2, kFractOne / 2},
    {"FracDiv -1 / 3 truncates", Op::FracDiv, -1, 3, -357913941},
    {"FracDiv just below 2", Op::FracDiv, kMax, kFractOne, kMax},
    {"FracDiv exactly -2", Op::FracDiv, -2, 1, kMin},
    {"FracDiv overflow positive", Op::FracDiv, 2, 1, kMax},
    {"FracDiv overflow negative", Op::FracDiv, 3, -1, kMin},
    {"FracDiv by zero positive", Op::FracDiv, 7, 0, kMax},
    {"FracDiv by zero negative", Op::FracDiv, kMin, 0, kMin},
};

// The reference is held to the same expected numbers as the library, because the dense tests below
// have nothing else to judge by.
TEST(FixedArithmetic, BoundaryCases) {
    for (const ArithCase& c : kArithCases) {
        EXPECT_EQ(Apply(c.op, c.a, c.b), c.expected) << c.name;
        EXPECT_EQ(Reference(c.op, c.a, c.b), c.expected) << c.name << " (reference)";
    }
}

// --- Dense comparison ----------------------------------------------------------

// Random operands of random bit lengths, so that small values, results near one,
// overflows and the extremes all come up often.
int32_t RandomOperand(std::mt19937_64& rng) {
    // One draw supplies everything from separate bits: 0 to 3 choose the case, 4 to 8 the length,
    // 9 the sign and 32 to 63 the digits. Each special value comes up once in 16 draws on average.
    const uint64_t bits = rng();
    switch (bits & 15) {
    case 0: return kMin;
    case 1: return kMax;
    case 2: return 0;
    default: {
        const int length = int((bits >> 4) % 32) + 1;  // 1 to 32 bits
        const uint32_t raw = uint32_t(bits >> 32);
        // Shifting a 32-bit value by 32 is undefined, so the full length skips the mask. A length
        // of 3 masks with 7 and gives 0 to 7.
        const uint32_t magnitude = length == 32 ? raw : raw & ((1u << length) - 1);
        // Negated as unsigned, so a magnitude of 0x80000000 wraps to itself and becomes kMin,
        // where signed negation would overflow.
        return int32_t((bits >> 9) & 1 ? 0u - magnitude : magnitude);
    }
    }
}

TEST(FixedArithmetic, MatchesExactReference) {
    // kNames must keep the same order, since both arrays are read with the same index.
    const Op kOps[] = {Op::FixMul, Op::FixDiv, Op::FixRatio, Op::FracMul, Op::FracDiv};
    const char* kNames[] = {"FixMul", "FixDiv", "FixRatio", "FracMul", "FracDiv"};
    // The fixed seed repeats the same operands on each run. The generator carries on from one
    // operation to the next, so an early stop in one changes the operands of those after it.
    std::mt19937_64 rng(20240611);
    for (int k = 0; k < 5; ++k) {
        int failures = 0;
        // Ten mismatches end an operation's run, which keeps a broken one from flooding the log.
        for (int i = 0; i < 1000000 && failures < 10; ++i) {
            int32_t a = RandomOperand(rng), b = RandomOperand(rng);
            // Narrowed here so that a failure prints the operands FixRatio really received:
            // 0x12345 becomes 0x2345.
            if (kOps[k] == Op::FixRatio) {
                a = int16_t(a);
                b = int16_t(b);
            }
            const int32_t got = Apply(kOps[k], a, b), want = Reference(kOps[k], a, b);
            if (got != want) {
                ++failures;
                ADD_FAILURE() << kNames[k] << "(" << a << ", " << b << ") = " << got << ", expected " << want;
            }
        }
    }
}

// Every int16 pair along a few rows: FixRatio takes the whole of its domain there.
TEST(FixedArithmetic, FixRatioAcrossItsDomain) {
    const int16_t kDivisors[] = {-32768, -57, -3, -1, 0, 1, 2, 3, 7, 60, 100, 32767};
    for (int16_t b : kDivisors) {
        // The counter is wider than int16_t because a 16-bit one could never pass 32767 and the
        // loop would not end.
        for (int32_t a = -32768; a <= 32767; ++a)
            ASSERT_EQ(FixRatio(int16_t(a), b), Reference(Op::FixRatio, a, b)) << a << " / " << b;
    }
}

}  // namespace

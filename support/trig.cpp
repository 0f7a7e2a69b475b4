// Sine and cosine of a Fixed angle in radians, as the Fract nearest the true value,
// for every int32 angle, with the same bits on every platform.
//
// Only IEEE double additions, multiplications and divisions of our own are used (no
// libm), so the result depends on nothing a platform may round differently. The
// angle is reduced by the leading parts of pi/2, a short Taylor polynomial in
// doubles gives the value, and only when that value lies too close to a half-way
// point between two Fracts to decide, the value is computed again from the full
// reduction in double-double arithmetic (about 106 bits), which always decides.
//
// The true sine of a nonzero angle is irrational, so it is never exactly half-way:
// the Fract of -x is the negated Fract of x, and the sign is handled apart.
#include <cstdint>

#include "boundary/support.h"

namespace {

constexpr double kFractOne = 1073741824.0;  // 2^30
constexpr double kAngleUnit = 0x1p-16;      // one step of a Fixed angle, radians

// pi/2 as a sum of four doubles of 36 significant bits each; the first is a multiple
// of 2^-35, so that quadrant * part is exact for every quadrant below 2^15 (the
// largest angle, 2^15 radians, is about 20861 quarter turns). The sum is within
// 2^-155 of pi/2.
constexpr double kHalfPi[4] = {0x1.921fb54440000p+0, 0x1.68c234c4c0000p-39,
                               0x1.98a2e03700000p-77, 0x1.cd129024e0000p-115};
constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;

// A value too close to half-way between two Fracts is recomputed. The double path
// is good to a few units of 2^-53, that is below 2^-21 of a Fract unit (over all
// angles its largest error is 1.5e-7 of a unit); deciding only outside 2^-16 of the
// half leaves a wide safety factor, and about one call in 33000 takes the slow path.
constexpr double kUndecidedBand = 0x1p-16;

// The steps of the double path are inlined: the tables of every run take tens of
// thousands of sines and cosines, and as calls the pairs of doubles went through
// memory. Inlining changes no result: IEEE operations in the order written.
#define ALWAYS_INLINE [[gnu::always_inline]] inline

// --- Double-double arithmetic: the unevaluated sum hi + lo, |lo| <= ulp(hi) / 2 ---

struct Wide {
    double hi;
    double lo;
};

ALWAYS_INLINE Wide TwoSum(double a, double b) {
    const double s = a + b;
    const double bPart = s - a;
    return {s, (a - (s - bPart)) + (b - bPart)};
}

ALWAYS_INLINE Wide QuickTwoSum(double a, double b) {  // requires |a| >= |b| or a == 0
    const double s = a + b;
    return {s, b - (s - a)};
}

// Splits a double into two halves of 26 bits, so that products of halves are exact.
ALWAYS_INLINE Wide Split(double a) {
    const double t = 134217729.0 * a;  // 2^27 + 1
    const double high = t - (t - a);
    return {high, a - high};
}

// a * b exactly, without relying on a fused multiply-add.
ALWAYS_INLINE Wide TwoProduct(double a, double b) {
    const double p = a * b;
    const Wide as = Split(a);
    const Wide bs = Split(b);
    const double err = ((as.hi * bs.hi - p) + as.hi * bs.lo + as.lo * bs.hi) + as.lo * bs.lo;
    return {p, err};
}

ALWAYS_INLINE Wide Add(Wide a, Wide b) {
    const Wide s = TwoSum(a.hi, b.hi);
    const Wide t = TwoSum(a.lo, b.lo);
    Wide r = QuickTwoSum(s.hi, s.lo + t.hi);
    return QuickTwoSum(r.hi, r.lo + t.lo);
}

ALWAYS_INLINE Wide Mul(Wide a, Wide b) {
    const Wide p = TwoProduct(a.hi, b.hi);
    return QuickTwoSum(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}

ALWAYS_INLINE Wide DivSmall(Wide a, double b) {  // b a small integer
    const double q = a.hi / b;
    const Wide p = TwoProduct(q, b);
    const double rest = ((a.hi - p.hi) - p.lo) + a.lo;
    return QuickTwoSum(q, rest / b);
}

ALWAYS_INLINE Wide Negate(Wide a) { return {-a.hi, -a.lo}; }

// --- Reduction --------------------------------------------------------------------

// The angle m / 65536 radians as quadrant * pi/2 + r, |r| <= pi/4 (a hair more at
// the quadrant boundaries, which the polynomials cover).
struct Reduced {
    int32_t quadrant;
    Wide r;
};

ALWAYS_INLINE Reduced Reduce(uint32_t m) {
    const double x = double(m) * kAngleUnit;  // exact
    const int32_t quadrant = int32_t(x * kTwoOverPi + 0.5);
    const double k = double(quadrant);
    // x and k * kHalfPi[0] are both multiples of 2^-35 and differ by less than 1:
    // the first difference is exact, the rest gather in double-double.
    Wide r = {x - k * kHalfPi[0], 0.0};
    for (int part = 1; part < 4; ++part) r = Add(r, Wide{-k * kHalfPi[part], 0.0});
    return {quadrant, r};
}

// --- The double path ------------------------------------------------------------------

// Taylor coefficients 1/n!; every n! up to 18! is exact in a double, so each
// coefficient is the correctly rounded quotient on every platform.
constexpr double kInvFact3 = 1.0 / 6.0, kInvFact5 = 1.0 / 120.0, kInvFact7 = 1.0 / 5040.0,
                 kInvFact9 = 1.0 / 362880.0, kInvFact11 = 1.0 / 39916800.0,
                 kInvFact13 = 1.0 / 6227020800.0, kInvFact15 = 1.0 / 1307674368000.0,
                 kInvFact17 = 1.0 / 355687428096000.0;
constexpr double kInvFact4 = 1.0 / 24.0, kInvFact6 = 1.0 / 720.0, kInvFact8 = 1.0 / 40320.0,
                 kInvFact10 = 1.0 / 3628800.0, kInvFact12 = 1.0 / 479001600.0,
                 kInvFact14 = 1.0 / 87178291200.0, kInvFact16 = 1.0 / 20922789888000.0,
                 kInvFact18 = 1.0 / 6402373705728000.0;

// c0 + c1 z + ... + c7 z^7 with z2 = z^2 and z4 = z^4 given, in pairs (Estrin's
// scheme): a chain of four products instead of Horner's eight.
ALWAYS_INLINE double Degree7(double z, double z2, double z4, double c0, double c1, double c2, double c3,
                             double c4, double c5, double c6, double c7) {
    const double low = (c0 + c1 * z) + z2 * (c2 + c3 * z);
    const double high = (c4 + c5 * z) + z2 * (c6 + c7 * z);
    return low + z4 * high;
}

// sin(r) for |r| <= pi/4; the first omitted term is below 1e-19.
ALWAYS_INLINE double SinNear(double r) {
    const double z = r * r, z2 = z * z, z4 = z2 * z2;
    const double p = z * Degree7(z, z2, z4, -kInvFact3, kInvFact5, -kInvFact7, kInvFact9, -kInvFact11,
                                 kInvFact13, -kInvFact15, kInvFact17);
    return r + r * p;
}

// cos(r) for |r| <= pi/4; the first omitted term is below 1e-20.
ALWAYS_INLINE double CosNear(double r) {
    const double z = r * r, z2 = z * z, z4 = z2 * z2;
    const double q = z2 * Degree7(z, z2, z4, kInvFact4, -kInvFact6, kInvFact8, -kInvFact10, kInvFact12,
                                  -kInvFact14, kInvFact16, -kInvFact18);
    return 1.0 - (0.5 * z - q);
}

// The Fract nearest v >= 0; false when v lies within the undecided band of a
// half-way point.
ALWAYS_INLINE bool RoundDouble(double v, int32_t* result) {
    const double y = v * kFractOne;          // exact scaling, at most 2^30 + a hair
    const int32_t whole = int32_t(y);        // floor, since y >= 0
    const double fromHalf = (y - double(whole)) - 0.5;  // the first difference is exact
    if (fromHalf < kUndecidedBand && fromHalf > -kUndecidedBand) return false;
    *result = whole + (fromHalf > 0.0 ? 1 : 0);
    return true;
}

// --- The double-double path --------------------------------------------------------

// sin r = r (1 - z/(2*3) (1 - z/(4*5) (1 - ...))), z = r*r, to the term r^29/29!.
Wide SinNearWide(Wide r) {
    const Wide z = Mul(r, r);
    Wide t = {1.0, 0.0};
    for (int n = 28; n >= 2; n -= 2) t = Add(Wide{1.0, 0.0}, Negate(DivSmall(Mul(z, t), n * (n + 1.0))));
    return Mul(r, t);
}

// cos r = 1 - z/(1*2) (1 - z/(3*4) (1 - ...)), to the term r^28/28!.
Wide CosNearWide(Wide r) {
    const Wide z = Mul(r, r);
    Wide t = {1.0, 0.0};
    for (int n = 27; n >= 1; n -= 2) t = Add(Wide{1.0, 0.0}, Negate(DivSmall(Mul(z, t), n * (n + 1.0))));
    return t;
}

// The Fract nearest v >= 0.
int32_t RoundWide(Wide v) {
    const double y = v.hi * kFractOne;  // exact scaling
    const int32_t whole = int32_t(y);
    const double frac = (y - double(whole)) + v.lo * kFractOne;  // y - whole is exact
    return whole + (frac > 0.5 ? 1 : 0);
}

// The Fract nearest sin(m / 65536 + shift * pi/2) in double-double arithmetic, for
// the values the double path leaves undecided; out of line, so that the double
// path needs no stack frame of its own.
[[gnu::noinline]] int32_t WideSinOfMagnitude(uint32_t m, int32_t shift) {
    const Reduced reduced = Reduce(m);
    const int32_t quadrant = (reduced.quadrant + shift) & 3;
    const bool useCos = (quadrant & 1) != 0;  // sin(r + pi/2) = cos r
    bool negate = (quadrant & 2) != 0;        // sin(r + pi) = -sin r
    // Rounding works on values >= 0: sin(-r) = -sin r and cos(-r) = cos r.
    Wide r = reduced.r;
    if (r.hi < 0.0) {
        r = Negate(r);
        if (!useCos) negate = !negate;
    }
    const int32_t result = RoundWide(useCos ? CosNearWide(r) : SinNearWide(r));
    return negate ? -result : result;
}

// The Fract nearest sin(m / 65536 + shift * pi/2), m the magnitude of the angle.
//
// The double path reduces by the first two parts of pi/2 alone, in one rounding:
// x - k * kHalfPi[0] is exact (see Reduce), so is k * kHalfPi[1] (at most 15 + 36
// bits), and the parts left out add at most 2^-61. The reduced angle is then within
// about 2^-53 of the true one, far inside the undecided band (2^-46 of a value); the
// exact reduction is left to the few values that fall in that band.
int32_t SinOfMagnitude(uint32_t m, int32_t shift) {
    const double x = double(m) * kAngleUnit;  // exact
    const int32_t turns = int32_t(x * kTwoOverPi + 0.5);
    const double k = double(turns);
    double r = (x - k * kHalfPi[0]) - k * kHalfPi[1];
    const int32_t quadrant = (turns + shift) & 3;
    const bool useCos = (quadrant & 1) != 0;
    bool negate = (quadrant & 2) != 0;
    if (r < 0.0) {
        r = -r;
        if (!useCos) negate = !negate;
    }
    int32_t result;
    if (!RoundDouble(useCos ? CosNear(r) : SinNear(r), &result)) return WideSinOfMagnitude(m, shift);
    return negate ? -result : result;
}

// |angle| without overflow at the smallest int32.
uint32_t Magnitude(Fixed angle) { return angle < 0 ? 0u - uint32_t(angle) : uint32_t(angle); }

}  // namespace

extern "C" {

Fract FracSin(Fixed angle) {
    const int32_t result = SinOfMagnitude(Magnitude(angle), 0);
    return angle < 0 ? -result : result;
}

Fract FracCos(Fixed angle) { return SinOfMagnitude(Magnitude(angle), 1); }

}  // extern "C"

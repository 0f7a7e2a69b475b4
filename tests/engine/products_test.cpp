// The kernels' in-place FixMul and FracMul, one at a time, four in vector lanes and
// eight where the processor has AVX2, against the library's calls: every
// pair of edge values, the pairs on both sides of the overflow limit and of each
// rounding half, a large random sample of magnitudes, and every mask weight the
// kernels apply, exhaustively.
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "boundary/processor.h"
#include "boundary/support.h"
#include "engine/product_lanes.h"
#include "engine/products.h"

namespace {

// Four products side by side: each lane's value, and whether it fits in 32 bits
// (the lanes' form reports the others rather than pin them).
struct FourProducts {
    int32_t value[4];
    bool fits[4];
};

// Eight side by side, where the processor has AVX2.
struct EightProducts {
    int32_t value[8];
    bool fits[8];
};

struct Product {
    const char* name;
    int shift;
    int32_t (*inlined)(int32_t, int32_t);
    int32_t (*library)(int32_t, int32_t);
    FourProducts (*inLanes)(const int32_t* a, const int32_t* b);    // null without SSE2
    EightProducts (*inWideLanes)(const int32_t* a, const int32_t* b);  // null without SSE2
};

int32_t FixMulCalled(int32_t a, int32_t b) { return FixMul(a, b); }
int32_t FracMulCalled(int32_t a, int32_t b) { return FracMul(a, b); }

#if defined(__SSE2__)
template <int kShift>
FourProducts InLanes(const int32_t* a, const int32_t* b) {
    const lanes::Products p = lanes::RoundedProducts<kShift>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a)),
                                                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(b)));
    FourProducts four;
    int32_t fits[4];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(four.value), p.value);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(fits), p.fits);
    for (int i = 0; i < 4; ++i) four.fits[i] = fits[i] == -1;
    return four;
}
constexpr auto kFixMulLanes = InLanes<16>;
constexpr auto kFracMulLanes = InLanes<30>;

template <int kShift>
[[gnu::target("avx2")]] EightProducts InWideLanes(const int32_t* a, const int32_t* b) {
    const lanes::WideProducts p =
        lanes::RoundedProducts<kShift>(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a)),
                                       _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b)));
    EightProducts eight;
    int32_t fits[8];
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(eight.value), p.value);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(fits), p.fits);
    for (int i = 0; i < 8; ++i) eight.fits[i] = fits[i] == -1;
    return eight;
}
constexpr auto kFixMulWideLanes = InWideLanes<16>;
constexpr auto kFracMulWideLanes = InWideLanes<30>;
#else
constexpr FourProducts (*kFixMulLanes)(const int32_t*, const int32_t*) = nullptr;
constexpr FourProducts (*kFracMulLanes)(const int32_t*, const int32_t*) = nullptr;
constexpr EightProducts (*kFixMulWideLanes)(const int32_t*, const int32_t*) = nullptr;
constexpr EightProducts (*kFracMulWideLanes)(const int32_t*, const int32_t*) = nullptr;
#endif

const Product kProducts[] = {
    {"FixMul", 16, FixMulInline, FixMulCalled, kFixMulLanes, kFixMulWideLanes},
    {"FracMul", 30, FracMulInline, FracMulCalled, kFracMulLanes, kFracMulWideLanes},
};

// Values where rounding, sign or the 32-bit range change behaviour, with their
// neighbours.
std::vector<int32_t> EdgeValues() {
    std::vector<int32_t> values = {0, INT32_MAX, INT32_MIN, INT32_MIN + 1, 46340, 46341, -46341};
    for (int bit = 0; bit < 31; ++bit)
        for (int64_t near = -1; near <= 1; ++near) {
            const int64_t v = (int64_t(1) << bit) + near;
            values.push_back(int32_t(v));
            values.push_back(int32_t(-v));
        }
    return values;
}

// Counts the pairs whose two forms differ, reporting the first few.
class Mismatches {
public:
    // `inLanes`: the lanes' form too, for products that the kernels make in lanes.
    explicit Mismatches(const Product& product, bool inLanes = true)
        : product_(product), inLanes_(inLanes && product.inLanes),
          inWideLanes_(inLanes && product.inWideLanes && ProcessorHasAvx2()) {}
    // The pair in place and, where the lanes' form exists, in each lane beside
    // three other pairs made of the same operands.
    void Check(int32_t a, int32_t b) {
        const int32_t inlined = product_.inlined(a, b), library = product_.library(a, b);
        if (inlined != library) Report(a, b, "in place", inlined, library);
        if (!inLanes_) return;
        const int32_t as[4] = {a, b, int32_t(~uint32_t(a)), a}, bs[4] = {b, a, b, int32_t(0u - uint32_t(b))};
        const FourProducts four = product_.inLanes(as, bs);
        for (int i = 0; i < 4; ++i) CheckLane(as[i], bs[i], four.value[i], four.fits[i], "in lanes");
        if (!inWideLanes_) return;
        // The same four pairs and their operands swapped, in eight lanes.
        const int32_t as8[8] = {as[0], as[1], as[2], as[3], bs[0], bs[1], bs[2], bs[3]};
        const int32_t bs8[8] = {bs[0], bs[1], bs[2], bs[3], as[0], as[1], as[2], as[3]};
        const EightProducts eight = product_.inWideLanes(as8, bs8);
        for (int i = 0; i < 8; ++i) CheckLane(as8[i], bs8[i], eight.value[i], eight.fits[i], "in eight lanes");
    }
    int64_t Count() const { return count_; }

private:
    // A lane's value is the library's whenever the product fits, which it reports.
    void CheckLane(int32_t a, int32_t b, int32_t value, bool laneFits, const char* form) {
        const int64_t exact = (int64_t(a) * b + (int64_t(1) << (product_.shift - 1))) >> product_.shift;
        const bool fits = exact >= INT32_MIN && exact <= INT32_MAX;
        if (laneFits != fits) Report(a, b, form, laneFits, fits);
        const int32_t want = product_.library(a, b);
        if (fits && value != want) Report(a, b, form, value, want);
    }

    void Report(int32_t a, int32_t b, const char* form, int32_t got, int32_t library) {
        if (count_ < 5)
            ADD_FAILURE() << product_.name << "(" << a << ", " << b << "): " << form << " " << got << ", library "
                          << library;
        ++count_;
    }

    const Product& product_;
    bool inLanes_, inWideLanes_;
    int64_t count_ = 0;
};

TEST(InlineProducts, EveryPairOfEdgeValues) {
    const std::vector<int32_t> values = EdgeValues();
    for (const Product& product : kProducts) {
        Mismatches mismatches(product);
        for (int32_t a : values)
            for (int32_t b : values) mismatches.Check(a, b);
        EXPECT_EQ(mismatches.Count(), 0) << product.name;
    }
}

// For a of every magnitude, the b on each side of where a * b / 2^shift leaves the
// 32-bit range, and the b whose product lies on either side of a rounding half.
TEST(InlineProducts, AtTheOverflowLimitAndTheRoundingHalves) {
    std::mt19937 random(20261224);
    for (const Product& product : kProducts) {
        Mismatches mismatches(product);
        for (int i = 0; i < 200000; ++i) {
            const int bits = 1 + int(random() % 31);
            int32_t a = int32_t(random() & ((uint32_t(1) << bits) - 1)) | 1;
            if (random() & 1) a = -a;
            // The limit: |a * b| = 2^(31 + shift).
            const int64_t limit = (int64_t(1) << (31 + product.shift)) / (a < 0 ? -int64_t(a) : a);
            for (int64_t d = -2; d <= 2; ++d)
                for (int64_t b : {limit + d, -limit + d})
                    if (b >= INT32_MIN && b <= INT32_MAX) mismatches.Check(a, int32_t(b));
            // A half: a * b = k * 2^shift + 2^(shift - 1) for the b nearest to one.
            const int32_t b = int32_t(random());
            const int64_t half = int64_t(1) << (product.shift - 1);
            const int64_t target = (int64_t(a) * b & ~((int64_t(1) << product.shift) - 1)) + half;
            const int64_t nearest = target / a;
            for (int64_t d = -1; d <= 1; ++d)
                if (nearest + d >= INT32_MIN && nearest + d <= INT32_MAX) mismatches.Check(a, int32_t(nearest + d));
        }
        EXPECT_EQ(mismatches.Count(), 0) << product.name;
    }
}

// Uniform bits, and operands of random magnitude (most products of uniform bits
// overflow), with random signs.
TEST(InlineProducts, LargeRandomSample) {
    std::mt19937 random(7);
    auto ofRandomMagnitude = [&] {
        const int bits = int(random() % 32);
        const int32_t magnitude = int32_t(random() & uint32_t((uint64_t(1) << bits) - 1));
        return random() & 1 ? -magnitude : magnitude;
    };
    for (const Product& product : kProducts) {
        Mismatches mismatches(product);
        for (int i = 0; i < 4000000; ++i) {
            mismatches.Check(int32_t(random()), int32_t(random()));
            mismatches.Check(ofRandomMagnitude(), ofRandomMagnitude());
        }
        EXPECT_EQ(mismatches.Count(), 0) << product.name;
    }
}

// Every mask weight m * 256 (m = 0 to 255) the kernels apply: to every angle index
// times 1.0, to every value of 17 bits and sign on either side, and to values
// spread over the whole 32-bit range. The kernels weigh one pixel at a time.
TEST(InlineProducts, EveryMaskWeightExhaustively) {
    Mismatches mismatches(kProducts[0], false);
    for (int32_t m = 0; m < 256; ++m) {
        const int32_t weight = m * 256;
        for (int32_t index = 0; index <= 4096; ++index) mismatches.Check(index * 0x10000, weight);
        for (int32_t v = -(1 << 16); v <= (1 << 16); ++v) {
            mismatches.Check(weight, v);
            mismatches.Check(v, weight);
            mismatches.Check(weight, v * 0x7FFF + (v & 0x7FFF));
        }
    }
    EXPECT_EQ(mismatches.Count(), 0);
}

// Every whole-pixel offset of the largest picture times the stretch factors that
// a rectangle's aspect gives (the ratio of its sides and its inverse).
TEST(InlineProducts, EveryPixelOffsetTimesStretchFactors) {
    Mismatches mismatches(kProducts[0]);
    const int32_t factors[] = {0x10000, 0xFFFF, 0x8000, 0xC000, 0x15555, 0x20000, 0x5A827, 0x2D413, 0x7FFFFFFF, 1};
    for (int32_t f : factors)
        for (int32_t offset = -32767; offset <= 32767; ++offset) mismatches.Check(offset * 0x10000, f);
    EXPECT_EQ(mismatches.Count(), 0);
}

}  // namespace

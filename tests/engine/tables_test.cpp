// The working geometry and the radial tables of the three styles.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>

#include "tests/engine/engine_fixture.h"

namespace {

// One working rectangle with the values BuildTables must derive from it. The centre is in whole
// pixels, the two radii in eighths of a pixel, and squeeze and unsqueeze are 16.16 ratios of the
// sides.
struct GeometryCase {
    const char* name;
    int32_t rows, cols;
    int16_t xcent, ycent;
    int32_t fadeRadius, maxrad;
    Fixed squeeze, unsqueeze;
};
// Traced for 60 rows by 100 columns: fadeRadius is 8 x 50 = 400, maxrad is the hypotenuse of 400
// and 400, 565.7, rounded to 566, squeeze is 100/60 x 65536 = 109226 and unsqueeze 60/100 x 65536
// = 39321, both with the fraction dropped. Sides 5792 and 5793 straddle the int16 limit of 32767
// with maxrad 32764 and 32770. The odd side 5793 also shows the centre rounding down to 2896.
const GeometryCase kGeometries[] = {
    {"100 wide, 60 high", 60, 100, 50, 30, 400, 566, 109226, 39321},
    {"60 wide, 100 high", 100, 60, 30, 50, 400, 566, 39321, 109226},
    {"square", 64, 64, 32, 32, 256, 362, kFixedOne, kFixedOne},
    {"largest side of 16-bit radii", 5792, 5792, 2896, 2896, 23168, 32764, kFixedOne, kFixedOne},
    {"smallest side beyond 16-bit radii", 5793, 5793, 2896, 2896, 23172, 32770, kFixedOne, kFixedOne},
    {"largest side the run accepts", 11500, 11500, 5750, 5750, 46000, 65054, kFixedOne, kFixedOne},
};

class Geometry : public EngineTest, public ::testing::WithParamInterface<GeometryCase> {};

// Amount, Ridges and Type are arbitrary here, since the expected values depend on the rectangle
// alone.
TEST_P(Geometry, FollowsTheWorkingRectangle) {
    const GeometryCase& c = GetParam();
    Build(c.rows, c.cols, 10, 5, stylePondRipples);
    EXPECT_EQ(globals->rows, c.rows);
    EXPECT_EQ(globals->cols, c.cols);
    EXPECT_EQ(globals->xcent, c.xcent);
    EXPECT_EQ(globals->ycent, c.ycent);
    EXPECT_EQ(globals->fadeRadius, c.fadeRadius);
    EXPECT_EQ(globals->maxrad, c.maxrad);
    EXPECT_EQ(globals->squeeze, c.squeeze);
    EXPECT_EQ(globals->unsqueeze, c.unsqueeze);
    // The clip limits are the last row and column as 16.16 numbers, not the counts. For 11500 rows
    // that is 11499 x 65536 = 753598464, which still fits an int32.
    EXPECT_EQ(globals->clipRow, (c.rows - 1) * kFixedOne);
    EXPECT_EQ(globals->clipCol, (c.cols - 1) * kFixedOne);
}

INSTANTIATE_TEST_SUITE_P(Rectangles, Geometry, ::testing::ValuesIn(kGeometries),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             // GoogleTest accepts only letters, digits and underscores in a
                             // parameter's name, so the spaces and commas of the readable names
                             // are replaced. Two cases must still differ after that, because test
                             // names have to be unique.
                             std::replace_if(name.begin(), name.end(), [](char ch) { return !isalnum(ch); }, '_');
                             return name;
                         });

// Where the 16-bit radius still holds, maxrad is exactly the 16-bit Hypot's.
TEST_F(EngineTest, MaxradIsTheSixteenBitHypotWhereItFits) {
    // Both legs come from the longer side, 4 x 5792 = 23168, although the rectangle is only 3000
    // wide: the radii are measured as if it were the enclosing square.
    Build(5792, 3000, 10, 5, stylePondRipples);
    EXPECT_EQ(globals->maxrad, Hypot(globals->hypotStorage, 23168, 23168));
}

// The reduced-rate preview works on outputRect and divides Amount by the rate.
TEST_F(EngineTest, ReducedRateUsesOutputRectAndTheEffectiveAmount) {
    // The filter rectangle differs from outputRect on purpose. Rows and columns of 300 and 400
    // would show that the build took the wrong one.
    SetFilterRect(0, 0, 300, 400);
    block.outputRect = HostRect{3, 4, 43, 54};  // 50 wide, 40 high
    block.inputRate = 3 * kFixedOne;
    // The flag, the rate and outputRect have to be in place before BuildTables, which reads them
    // while it builds. The effective Amount is then 10 / 3, cut to 3.
    globals->reducedRate = true;
    SetParams(10, 5, stylePondRipples);
    BuildTables(globals);
    ASSERT_EQ(globals->resultCode, resultOK);
    EXPECT_EQ(globals->rows, 40);
    EXPECT_EQ(globals->cols, 50);
    EXPECT_EQ(EffectiveAmount(globals), 3);
}

// An Amount, a whole-number preview rate and their quotient cut toward zero: -7 at rate 2 gives
// -3, where rounding down would give -4, and 2 at rate 3 gives 0, so nothing moves.
struct RateCase {
    const char* name;
    int16_t amount;
    int32_t rate;
    int32_t effective;
};
const RateCase kRates[] = {
    {"Amount -7 at rate 2", -7, 2, -3}, {"Amount 10 at rate 3", 10, 3, 3},
    {"Amount -10 at rate 3", -10, 3, -3}, {"Amount 2 at rate 3", 2, 3, 0},
    {"Amount 57 at rate 1", 57, 1, 57},
};

// The Amount whose full-rate tables the preview at rate n builds: Amount itself
// for "Around center", whose angle does not depend on the sampling; the effective
// amount for the styles that move by working pixels.
int16_t FullRateAmount(const RateCase& c, WaveStyle type) {
    // The narrowing loses nothing, because dividing by a rate of 1 or more never makes an Amount
    // larger.
    return type == styleAroundCenter ? c.amount : int16_t(c.effective);
}

// The tables of the preview at rate n are those of the same picture at full rate.
TEST_F(EngineTest, ReducedRateBuildsTheTablesOfTheSameMovesAtFullRate) {
    for (const RateCase& c : kRates) {
        for (WaveStyle type : {styleAroundCenter, styleOutFromCenter, stylePondRipples}) {
            SCOPED_TRACE(testing::Message() << c.name << ", Type " << type);
            Build(40, 50, FullRateAmount(c, type), 5, type);
            // Copies are taken because the full-rate tables are released before the preview's are
            // built. For 40 by 50, maxrad is 283, so 284 entries are compared; the sine table of
            // "Around center" goes by angle and is longer, so only its start is compared.
            const std::vector<int32_t> fullRate(globals->sinTable, globals->sinTable + globals->maxrad + 1);
            std::vector<int16_t> fullIndices;
            if (type == styleAroundCenter)
                fullIndices.assign(globals->indexTable, globals->indexTable + globals->maxrad + 1);

            DisposeTables(globals);
            // The same 40 by 50 rectangle now arrives through outputRect, so the geometry is
            // unchanged and only the handling of Amount can make the tables differ.
            block.outputRect = HostRect{0, 0, 40, 50};
            block.inputRate = c.rate * kFixedOne;
            globals->reducedRate = true;
            globals->Amount = c.amount;
            BuildTables(globals);
            // Back to full rate, so that the reference Build of the next pass is not itself a
            // reduced one.
            globals->reducedRate = false;
            block.inputRate = kFixedOne;
            ASSERT_EQ(globals->resultCode, resultOK);
            EXPECT_TRUE(std::equal(fullRate.begin(), fullRate.end(), globals->sinTable));
            if (type == styleAroundCenter) {
                EXPECT_TRUE(std::equal(fullIndices.begin(), fullIndices.end(), globals->indexTable));
            }
        }
    }
}

TEST_F(EngineTest, EffectiveAmountDividesTowardZeroButNotTheAngle) {
    // No tables are built here: the result follows from Amount, Type, the rate and this flag
    // alone.
    globals->reducedRate = true;
    for (const RateCase& c : kRates) {
        for (WaveStyle type : {styleAroundCenter, styleOutFromCenter, stylePondRipples}) {
            globals->Amount = c.amount;
            globals->Type = type;
            block.inputRate = c.rate * kFixedOne;
            EXPECT_EQ(EffectiveAmount(globals), FullRateAmount(c, type)) << c.name << ", Type " << type;
        }
    }
}

// One Amount with its rotation per unit of height, the angle step made from that, and the range in
// which the largest table index must fall.
struct RotationCase {
    const char* name;
    int16_t amount, ridges;
    Fixed rotation, step;
    int32_t largestFrom, largestTo;  // the largest index of the table lies here
};
// The steps agree with rotation / 2048 rounded down, so the sign matters: -11497 gives -6 but
// 11497 gives 5. At the innermost of 5 crests the angle is about 11497 x 0.9 x 2 = 20695. Divided
// by 6 that is index 3449; divided by 5 it is 4139, past the last index, hence the clamp at 4096.
// For Amount -1 the step rounds to 0 and no angle can be expressed, while Amount 1 keeps a step of
// -1.
const RotationCase kRotations[] = {
    {"Amount 10, Ridges 5", 10, 5, -11497, -6, 3400, 3500},
    {"Amount -10, Ridges 5 reaches the clamp", -10, 5, 11497, 5, 4096, 4096},
    {"Amount 10, Ridges 1", 10, 1, -11497, -6, 1500, 2500},
    {"Amount -10, Ridges 1 stays below the clamp", -10, 1, 11497, 5, 2000, 3000},
    {"Amount 1 still turns near the crests", 1, 5, -1149, -1, 2000, 2100},
    {"Amount -1 turns nothing", -1, 5, 1149, 0, 0, 0},
    {"Amount 0 turns nothing", 0, 5, 0, 0, 0, 0},
};

TEST_F(EngineTest, AroundCenterWorkedNumbers) {
    for (const RotationCase& c : kRotations) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RotationPerHeight(c.amount), c.rotation);
        EXPECT_EQ(AngleStep(c.rotation), c.step);

        Build(500, 500, c.amount, c.ridges, styleAroundCenter);
        const int16_t* indices = globals->indexTable;
        const int16_t largest = *std::max_element(indices, indices + globals->maxrad + 1);
        EXPECT_GE(largest, c.largestFrom);
        EXPECT_LE(largest, c.largestTo);
        // The angle tables step by Q: entry j is the angle j x Q.
        EXPECT_EQ(globals->sinTable[0], 0);
        EXPECT_EQ(globals->cosTable[0], FracCos(0));
        EXPECT_EQ(globals->sinTable[1], FracSin(c.step));
        // Entry kAngleSteps itself must exist in both tables, because a clamped index points
        // exactly there.
        EXPECT_EQ(globals->sinTable[kAngleSteps], FracSin(kAngleSteps * c.step));
        EXPECT_EQ(globals->cosTable[kAngleSteps], FracCos(kAngleSteps * c.step));
    }
}

// With a negative Amount the innermost crest is clamped at index 4096, a band of
// radii wide, not a single entry.
TEST_F(EngineTest, NegativeAmountClampsTheInnermostCrest) {
    Build(500, 500, -10, 5, styleAroundCenter);
    const int16_t* indices = globals->indexTable;
    // A clamped index needs w x h of at least 4096 x 5 / 11497 = 1.78, and the crest reaches about
    // 1.8, so the radii close to it on both sides are clamped too.
    const auto clamped = std::count(indices, indices + globals->maxrad + 1, int16_t(kAngleSteps));
    EXPECT_GT(clamped, 5);
    // If nothing were clamped, find would return the end and this would be maxrad + 1, which fails
    // the check below. With fadeRadius 2000 the innermost ridge covers radii 0 to 400.
    const auto firstClamped = std::find(indices, indices + globals->maxrad + 1, int16_t(kAngleSteps)) - indices;
    EXPECT_LT(firstClamped, globals->fadeRadius / 5) << "the innermost ridge is the highest";
}

// What each style's table holds for a radius where nothing moves.
void ExpectStill(const FilterGlobals* globals, int32_t radius) {
    // "Still" depends on what the table stores: an angle index of 0, a ratio of 1.0 or a shift of
    // 0.
    switch (globals->Type) {
    case styleAroundCenter: EXPECT_EQ(globals->indexTable[radius], 0) << "radius " << radius; break;
    case styleOutFromCenter: EXPECT_EQ(globals->sinTable[radius], kFixedOne) << "radius " << radius; break;
    default: EXPECT_EQ(globals->sinTable[radius], 0) << "radius " << radius; break;
    }
}

TEST_F(EngineTest, AmountZeroMovesNoRadius) {
    for (WaveStyle type : {styleAroundCenter, styleOutFromCenter, stylePondRipples}) {
        SCOPED_TRACE(testing::Message() << "Type " << type);
        Build(60, 100, 0, 7, type);
        for (int32_t i = 0; i <= globals->maxrad; ++i) ExpectStill(globals, i);
    }
}

TEST_F(EngineTest, RadiiFromFadeRadiusOnDoNotMove) {
    for (int16_t amount : {10, -100}) {
        for (WaveStyle type : {styleAroundCenter, styleOutFromCenter, stylePondRipples}) {
            SCOPED_TRACE(testing::Message() << "Amount " << amount << ", Type " << type);
            Build(60, 100, amount, 5, type);
            // For 60 by 100 these are the radii 400 to 566, which only the corners outside the
            // ellipse reach. The table includes maxrad itself, so the bound is inclusive.
            for (int32_t i = globals->fadeRadius; i <= globals->maxrad; ++i) ExpectStill(globals, i);
            // ... and inside the ellipse the ridges do move.
            const int32_t crest = globals->fadeRadius / 10;  // w = 0.9, the innermost crest
            // The index is positive for either sign of Amount because the step carries the sign.
            // The pond shift is signed, so its size is compared instead.
            if (type == styleAroundCenter)
                EXPECT_GT(globals->indexTable[crest], 1000);
            else if (type == styleOutFromCenter)
                EXPECT_NE(globals->sinTable[crest], kFixedOne);
            else
                EXPECT_GT(std::abs(globals->sinTable[crest]), kFixedOne);
        }
    }
}

TEST_F(EngineTest, OutFromCenterRatios) {
    Build(200, 200, 10, 5, styleOutFromCenter);
    EXPECT_EQ(globals->sinTable[0], kFixedOne) << "entry 0 holds 1.0";
    // A positive Amount takes every colour from nearer the centre: (i - v) / i <= 1.
    const int32_t* ratios = globals->sinTable;
    EXPECT_LE(*std::max_element(ratios, ratios + globals->maxrad + 1), kFixedOne);
    // The search starts at entry 1, since entry 0 is a fixed 1.0 and not a quotient: a radius of 0
    // cannot be divided by.
    EXPECT_LT(*std::min_element(ratios + 1, ratios + globals->maxrad + 1), kFixedOne * 99 / 100);

    // A negative one from farther out.
    Build(200, 200, -10, 5, styleOutFromCenter);
    // The pointer is read again because the second Build made another table.
    const int32_t* inverse = globals->sinTable;
    EXPECT_GE(*std::min_element(inverse, inverse + globals->maxrad + 1), kFixedOne);
}

TEST_F(EngineTest, PondRipplesDisplacementFollowsTheSignOfAmount) {
    Build(200, 200, 10, 5, stylePondRipples);
    const int32_t* shifts = globals->sinTable;
    EXPECT_GE(*std::min_element(shifts, shifts + globals->maxrad + 1), 0);
    // The innermost crest: a x w x h = 10 x 0.9 x 2 pixels.
    EXPECT_NEAR(shifts[globals->fadeRadius / 10], 18 * kFixedOne, kFixedOne / 100);
}

// Where the support library's cosine is exactly -1.0, h is 2.0, which no Fract
// holds: the table must carry the largest Fract there, not a wrapped negative one.
// The search finds a square whose profile samples such a crest, w = (k + 1/2) / 5.
TEST_F(EngineTest, CrestWhereTheCosineIsMinusOneKeepsItsHeight) {
    const int16_t ridges = 5;
    // The phase runs through one full turn per ridge as w goes from 0 to 1, so the cosine is
    // lowest at odd multiples of half a turn.
    const Fixed omega = FixMul(kShortPi, ridges * 2 * kFixedOne);
    const Fract minusOne = -FracCos(0);
    int32_t side = 0, crest = 0;
    for (int32_t s = 20; s < 5000 && side == 0; ++s) {
        // The same radius the build derives for a square of side s, so that a radius found here is
        // the same table entry there.
        const int32_t fade = 4 * s;
        for (int32_t k = 0; k < ridges && side == 0; ++k) {
            // The radius is fade x (1 - w) with w = (2k + 1) / 10. For fade 400 and k = 4, w is
            // 0.9 and the guess is 40. Two radii on either side are tried as well, because
            // rounding can move the exact -1.
            const int32_t guess = fade - fade * (2 * k + 1) / (2 * ridges);
            for (int32_t i = guess - 2; i <= guess + 2 && side == 0; ++i)
                if (FracCos(FracMul(FracDiv(fade - i, fade), omega)) == minusOne) side = s, crest = i;
        }
    }
    ASSERT_NE(side, 0) << "no square samples a crest at exactly -1";

    Build(side, side, 100, ridges, stylePondRipples);
    const int32_t* shifts = globals->sinTable;
    const Fract w = FracDiv(globals->fadeRadius - crest, globals->fadeRadius);
    // 0x7FFFFFFF is the largest Fract, just under 2.0. One more would wrap to -2.0 and turn the
    // crest into a trough.
    EXPECT_EQ(shifts[crest], FracMul(FracMul(0x7FFFFFFF, 100 * kFixedOne), w));
    // The neighbours lie within a tenth of a pixel, so a clamp that left a visible jump at the
    // crest would fail here.
    EXPECT_NEAR(shifts[crest], shifts[crest - 1], kFixedOne / 10);
    EXPECT_NEAR(shifts[crest], shifts[crest + 1], kFixedOne / 10);
}

// Every allocation of BuildTables failing in turn: -108, nothing left allocated,
// the table fields null, the geometry built.
TEST_F(EngineTest, EveryFailedAllocationReleasesTheBuild) {
    // "Around center" needs the index, sine and cosine tables; the other two styles keep a single
    // table in sinTable.
    struct { WaveStyle type; int allocations; } const kStyles[] = {
        {styleAroundCenter, 3}, {styleOutFromCenter, 1}, {stylePondRipples, 1}};
    for (const auto& style : kStyles) {
        int failures = 0;
        // The loop has no bound of its own: it ends at the first n beyond the build's last
        // allocation, when the build succeeds. For "Around center" n = 1, 2 and 3 fail and n = 4
        // succeeds, which makes 3 failures. The assertion on n stops a build that never succeeds.
        for (int32_t n = 1;; ++n) {
            SCOPED_TRACE(testing::Message() << "Type " << style.type << ", allocation " << n);
            SetFilterRect(0, 0, 60, 100);
            SetParams(10, 5, style.type);
            globals->resultCode = resultOK;
            // Cleared so that the 60 and 566 checked below can only come from this build, not from
            // an earlier pass.
            globals->rows = globals->maxrad = 0;
            const int32_t live = SupportLiveBlocks();
            SupportFailAllocation(n);
            BuildTables(globals);
            // Disarmed before any check, so that a failure still pending cannot hit a later
            // allocation.
            SupportFailAllocation(0);
            if (globals->resultCode == resultOK) break;
            ++failures;
            EXPECT_EQ(globals->resultCode, resultOutOfMemory);
            EXPECT_EQ(SupportLiveBlocks(), live);
            EXPECT_EQ(globals->sinTable, nullptr);
            EXPECT_EQ(globals->cosTable, nullptr);
            EXPECT_EQ(globals->indexTable, nullptr);
            EXPECT_EQ(globals->rows, 60);
            EXPECT_EQ(globals->maxrad, 566);
            ASSERT_LE(n, 10);
        }
        EXPECT_EQ(failures, style.allocations) << "Type " << style.type;
        // The pass that ended the loop succeeded and still holds its tables.
        DisposeTables(globals);
    }
}

TEST_F(EngineTest, DamagedTypeAllocatesNothing) {
    for (WaveStyle type : {WaveStyle(3), WaveStyle(-1), WaveStyle(32767)}) {
        SCOPED_TRACE(testing::Message() << "Type " << type);
        // Counting allocations instead of live blocks would also reveal a table that was allocated
        // and released again.
        const int32_t attempts = SupportAllocationCount();
        Build(60, 100, 10, 5, type);
        EXPECT_EQ(SupportAllocationCount(), attempts);
        EXPECT_EQ(globals->sinTable, nullptr);
        EXPECT_EQ(globals->cosTable, nullptr);
        EXPECT_EQ(globals->indexTable, nullptr);
        // The geometry is built even though the Type selects no table.
        EXPECT_EQ(globals->cols, 100);
    }
}

TEST_F(EngineTest, DisposeTablesReleasesAndMayRunAgain) {
    Build(60, 100, 10, 5, styleAroundCenter);
    const int32_t live = SupportLiveBlocks();
    DisposeTables(globals);
    EXPECT_EQ(SupportLiveBlocks(), live - 3);
    EXPECT_EQ(globals->sinTable, nullptr);
    EXPECT_EQ(globals->cosTable, nullptr);
    EXPECT_EQ(globals->indexTable, nullptr);
    // The second call finds the three fields null and must leave the count of live blocks as it
    // is.
    DisposeTables(globals);
    EXPECT_EQ(SupportLiveBlocks(), live - 3);
}

}  // namespace

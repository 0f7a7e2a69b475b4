// The style diagram's geometry: what the profile holds and where the picture's
// segments lie for each style.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "boundary/entry.h"
#include "dialog/dialog_state.h"

namespace {

// Builds the dialog's small style picture for chosen settings and checks both the tables behind it
// and the line segments drawn from them. The picture runs from 0 to 128 with its centre at 64, and
// the tables are indexed by distance from that centre, 0 to 100. Pond reads its table as pixel
// shifts, out-from-centre as factors around kFixedOne, and around-centre as a sine and cosine pair
// in which this constant is a cosine of 1.
constexpr Fract kFractOne = 0x40000000;

// Holds one finished diagram. The constructor's order matters: InitGlobals, then the settings,
// then the profile computed from them, then the segments that read the profile.
struct Diagram {
    std::unique_ptr<FilterGlobals> globals = std::make_unique<FilterGlobals>();
    std::vector<DiagramSegment> segments;

    Diagram(WaveStyle type, int16_t amount, int16_t ridges) {
        InitGlobals(globals.get());
        globals->Type = type;
        globals->Amount = amount;
        globals->Ridges = ridges;
        BuildDiagramProfile(globals.get());
        // DiagramSegments writes through a bare pointer, so the vector is first made large enough
        // for the longest picture and then cut to the count returned.
        segments.resize(kMostDiagramSegments);
        segments.resize(size_t(DiagramSegments(globals.get(), segments.data())));
    }
};

const WaveStyle kTypes[] = {styleAroundCenter, styleOutFromCenter, stylePondRipples};

TEST(StyleDiagram, AtAmountZeroEveryStyleIsStraight) {
    for (WaveStyle type : kTypes)
        for (int16_t ridges : {1, 5, 20}) {
            Diagram d(type, 0, ridges);
            ASSERT_FALSE(d.segments.empty()) << type;
            for (const DiagramSegment& s : d.segments) {
                const bool vertical = s.x0 == s.x1, horizontal = s.y0 == s.y1;
                ASSERT_TRUE(vertical || horizontal) << "type " << type << " ridges " << ridges;
                // Grid lines lie 8 pixels apart; spokes lie on the axes.
                const int position = vertical ? s.x0 : s.y0;
                if (type == styleAroundCenter)
                    EXPECT_EQ(position, 64) << "type 0";
                else
                    EXPECT_EQ(position % 8, 0) << "type " << type;
            }
        }
}

struct StepCase {
    int16_t ridges;
    size_t pondSegments;  // 15 lines each way, 128 / step segments a line
    size_t outSegments;   // the two axes, then 7 lines x 64 / step x 8 copies
};
// The rows sit on both sides of the changes at 6/7 and 10/11 ridges, where the step goes from 4 to
// 2 to 1. For pond at step 4 that is 30 lines x 32 segments = 960.
const StepCase kSteps[] = {
    {1, 960, 2 + 7 * 16 * 8},  {6, 960, 2 + 7 * 16 * 8},   {7, 1920, 2 + 7 * 32 * 8},
    {10, 1920, 2 + 7 * 32 * 8}, {11, 3840, 2 + 7 * 64 * 8}, {20, 3840, 2 + 7 * 64 * 8},
};

TEST(StyleDiagram, MoreRidgesSampleTheGridLinesFiner) {
    for (const StepCase& c : kSteps) {
        EXPECT_EQ(Diagram(stylePondRipples, 50, c.ridges).segments.size(), c.pondSegments) << c.ridges;
        EXPECT_EQ(Diagram(styleOutFromCenter, 50, c.ridges).segments.size(), c.outSegments) << c.ridges;
        // Four spokes of 63 segments, whatever the number of ridges.
        EXPECT_EQ(Diagram(styleAroundCenter, 50, c.ridges).segments.size(), 4u * 63) << c.ridges;
    }
}

TEST(StyleDiagram, PondShiftsReachAboutTwentyThreePixelsNearTheCentre) {
    Diagram up(stylePondRipples, 100, 5), down(stylePondRipples, -100, 5);
    const int32_t* upProfile = up.globals->diagramProfile;
    const int32_t* downProfile = down.globals->diagramProfile;
    const int32_t* deepest = std::min_element(upProfile, upProfile + 101);
    // The opposite amount peaks at 22, not 23, which fits shifts rounded downward: -22.5 would
    // become -23 and 22.5 would become 22.
    EXPECT_EQ(*deepest, -23);
    EXPECT_NEAR(deepest - upProfile, 6, 1);
    EXPECT_EQ(*std::max_element(downProfile, downProfile + 101), 22);
}

// The smallest amounts show the same rounding: a tiny negative shift becomes -1, a tiny positive
// one 0.
TEST(StyleDiagram, APondAmountOfOneMovesEveryRidgedPointOnePixelAndMinusOneNone) {
    Diagram plus(stylePondRipples, 1, 5), minus(stylePondRipples, -1, 5);
    int moved = 0;
    for (int n = 0; n < 101; ++n) {
        EXPECT_EQ(minus.globals->diagramProfile[n], 0) << n;
        const int32_t p = plus.globals->diagramProfile[n];
        EXPECT_TRUE(p == 0 || p == -1) << n;
        if (n >= 64) {
            EXPECT_EQ(p, 0) << n;
        }
        moved += p == -1;
    }
    EXPECT_GT(moved, 40);  // all but the ridge term's zeros inside radius 64
}

TEST(StyleDiagram, NothingMovesFromRadiusSixtyFourOutward) {
    for (int16_t amount : {-100, -37, 1, 100}) {
        Diagram pond(stylePondRipples, amount, 7), out(styleOutFromCenter, amount, 7),
            around(styleAroundCenter, amount, 7);
        // 64 is the distance from the centre to the middle of an edge. Beyond it each style must
        // hold its own neutral value: shift 0, factor one, or sine 0 with cosine 1.
        for (int n = 64; n < 101; ++n) {
            EXPECT_EQ(pond.globals->diagramProfile[n], 0) << amount << " " << n;
            EXPECT_EQ(out.globals->diagramProfile[n], kFixedOne) << amount << " " << n;
            EXPECT_EQ(around.globals->diagramSin[n], 0) << amount << " " << n;
            EXPECT_EQ(around.globals->diagramCos[n], kFractOne) << amount << " " << n;
        }
    }
}

// The loop walks the segments of a temporary Diagram. That works because binding directly to the
// member keeps the whole object alive; going through a function that returns a reference would
// not, before C++23.
TEST(StyleDiagram, EveryPointStaysInsideThePicture) {
    for (WaveStyle type : kTypes)
        for (int16_t amount : {-100, -99, -50, -1, 1, 50, 99, 100})
            for (int16_t ridges = 1; ridges <= 20; ++ridges)
                for (const DiagramSegment& s : Diagram(type, amount, ridges).segments) {
                    ASSERT_LE(std::max({s.x0, s.y0, s.x1, s.y1}), 128)
                        << "type " << type << " amount " << amount << " ridges " << ridges;
                }
}

TEST(StyleDiagram, OutFromCenterPushesOutForPositiveAmountsAndPullsInForNegative) {
    Diagram out(styleOutFromCenter, 100, 3), in(styleOutFromCenter, -100, 3);
    bool pushed = false, pulled = false;
    for (int n = 1; n < 64; ++n) {
        // Equality is allowed because some radii may stay put; the flags below then require at
        // least one real push and one real pull, so a flat profile cannot pass.
        EXPECT_GE(out.globals->diagramProfile[n], kFixedOne) << n;
        EXPECT_LE(in.globals->diagramProfile[n], kFixedOne) << n;
        pushed |= out.globals->diagramProfile[n] > kFixedOne;
        pulled |= in.globals->diagramProfile[n] < kFixedOne;
    }
    EXPECT_TRUE(pushed && pulled);
}

TEST(StyleDiagram, APositiveAmountTurnsTheSpokesClockwiseOnScreen) {
    // The spoke that points right without a turn: segments 3, 7, 11, ... of the picture.
    for (int16_t amount : {30, -30}) {
        Diagram d(styleAroundCenter, amount, 1);
        int below = 0, above = 0;
        // The four spokes are interleaved, so every fourth segment belongs to the same one, 63 in
        // all.
        for (size_t i = 3; i < d.segments.size(); i += 4) {
            EXPECT_GT(d.segments[i].x1, 64);
            // Screen y grows downward, so a clockwise turn takes the right-hand spoke to y above
            // 64. Points still on the axis count for neither side.
            below += d.segments[i].y1 > 64;
            above += d.segments[i].y1 < 64;
        }
        if (amount > 0)
            EXPECT_TRUE(below > 0 && above == 0) << below << " " << above;
        else
            EXPECT_TRUE(above > 0 && below == 0) << below << " " << above;
    }
}

}  // namespace

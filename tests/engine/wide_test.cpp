// Rectangles whose radii no longer fit in 16 bits (a side above 5792 pixels), up
// to the largest side the run accepts: the maps stay those of the same pattern.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "tests/engine/engine_fixture.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

struct WideCase {
    const char* name;
    int32_t rows, cols;
};
const WideCase kWide[] = {
    {"6000 square", 6000, 6000},
    {"11500 square", 11500, 11500},
    {"11500 wide, 4000 high", 4000, 11500},
    {"3000 wide, 11500 high", 11500, 3000},
};

// What a style did to the pixel at offset (px, py) from the centre, in pixels,
// whose source lies at offset (sx, sy): the angle turned, the ratio scaled, the
// column shift.
double Effect(WaveStyle type, double px, double py, double sx, double sy) {
    switch (type) {
    case styleAroundCenter: return std::remainder(std::atan2(sy, sx) - std::atan2(py, px), 2 * kPi);
    case styleOutFromCenter: return std::hypot(sx, sy) / std::hypot(px, py);
    default: return sx - px;
    }
}

// The largest change of the effect between neighbouring pixels of a smooth pattern.
double SmoothStep(WaveStyle type) {
    switch (type) {
    case styleAroundCenter: return 0.01;   // radians
    case styleOutFromCenter: return 0.001;  // ratio
    default: return 0.25;              // pixels
    }
}

class WideTest : public EngineTest {
protected:
    // Maps the row y and checks it: the pixels at least fadeRadius from the centre
    // stay (up to the aspect rounding), and the effect changes smoothly along the
    // row. Returns the effect at each column.
    std::vector<double> CheckRow(int32_t y) {
        const std::vector<SourcePoint> points = Map(y, 0, y + 1, globals->cols);
        const double xc = globals->xcent, yc = globals->ycent;
        const bool square = globals->rows == globals->cols;
        const double stretchX = globals->rows > globals->cols ? double(globals->rows) / globals->cols : 1;
        const double stretchY = globals->cols > globals->rows ? double(globals->cols) / globals->rows : 1;
        std::vector<double> effects(points.size(), 0.0);
        for (int32_t x = 0; x < globals->cols; ++x) {
            const SourcePoint& p = points[x];
            const double px = x - xc, py = y - yc;
            const double radius = 8 * std::hypot(px * stretchX, py * stretchY);
            if (radius >= globals->fadeRadius + 2) {
                if (square)
                    EXPECT_EQ(p, PointAt(y, x)) << "column " << x;
                else
                    // Stretched and shrunk again by two truncated ratios.
                    EXPECT_TRUE(std::abs(p.row - y * kFixedOne) < kFixedOne / 16 &&
                                std::abs(p.col - x * kFixedOne) < kFixedOne / 16)
                        << "column " << x << " moved to " << testing::PrintToString(p);
            }
            const double sx = p.col / 65536.0 - xc, sy = p.row / 65536.0 - yc;
            if (std::hypot(px, py) > 50) effects[x] = Effect(globals->Type, px, py, sx, sy);
        }
        // A row stretched to the longer side passes through the ridges faster.
        const double smooth = SmoothStep(globals->Type) * stretchX;
        for (int32_t x = 1; x < globals->cols; ++x) {
            if (effects[x] == 0 || effects[x - 1] == 0) continue;
            EXPECT_LE(std::abs(effects[x] - effects[x - 1]), smooth) << "column " << x;
        }
        return effects;
    }
};

TEST_F(WideTest, LargeRectanglesMapSensibly) {
    for (const WideCase& c : kWide) {
        for (WaveStyle type : {styleAroundCenter, styleOutFromCenter, stylePondRipples}) {
            SCOPED_TRACE(testing::Message() << c.name << ", Type " << type);
            Build(c.rows, c.cols, 10, 5, type);
            ASSERT_GT(globals->maxrad, 32767);
            const int32_t yc = globals->ycent, xc = globals->xcent;
            EXPECT_EQ(Map(yc, xc, yc + 1, xc + 1)[0], PointAt(yc, xc)) << "the centre stays";
            CheckRow(0);
            CheckRow(c.rows / 4);
            const std::vector<double> centreRow = CheckRow(yc);
            // The innermost crest moves its pixels (a shift is shrunk along the shorter side).
            const int32_t crest = xc + std::max<int32_t>(1, c.cols * 5 / 100);
            EXPECT_GT(std::abs(centreRow[crest] - (type == styleOutFromCenter ? 1.0 : 0.0)),
                      type == stylePondRipples ? 3.0 : 0.001);
        }
    }
}

// Along the centre row of the widest square the radius passes 32767 eighths (the
// largest 16-bit one) 4096 pixels from the centre; the ridges carry on across it.
TEST_F(WideTest, PatternIsContinuousAcrossTheSixteenBitRadius) {
    for (WaveStyle type : {styleAroundCenter, styleOutFromCenter, stylePondRipples}) {
        SCOPED_TRACE(testing::Message() << "Type " << type);
        Build(11500, 11500, 10, 5, type);
        const int32_t y = globals->ycent, limit = globals->xcent + 4096;
        const std::vector<double> row = CheckRow(y);
        const double still = type == styleOutFromCenter ? 1.0 : 0.0;
        const double least = type == stylePondRipples ? 1.0 : type == styleAroundCenter ? 0.01 : 0.0001;
        for (int32_t x = limit - 3; x <= limit + 3; ++x)
            EXPECT_GT(std::abs(row[x] - still), least) << "column " << x;
    }
}

// "Out from center" keeps its ratios continuous where an offset of i x 65536 no
// longer fits in 32 bits.
TEST_F(WideTest, RatiosAreContinuousBeyondTheSixteenBitRadius) {
    Build(11500, 11500, -100, 5, styleOutFromCenter);
    const int32_t* ratios = globals->sinTable;
    for (int32_t i = 32700; i <= 32840; ++i)
        ASSERT_LE(std::abs(ratios[i + 1] - ratios[i]), 8) << "radius " << i;
    EXPECT_GT(ratios[32767], kFixedOne + kFixedOne / 1000) << "a negative Amount pushes outward";
}

}  // namespace

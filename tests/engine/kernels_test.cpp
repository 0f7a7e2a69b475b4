// The style kernels: where each output pixel takes its colour from, and the
// per-row bookkeeping of the workers.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "tests/engine/engine_fixture.h"

namespace {

constexpr WaveStyle kStyles[] = {styleAroundCenter, styleOutFromCenter, stylePondRipples};

class KernelTest : public EngineTest {
protected:
    // Every pixel of the working rectangle, row by row.
    std::vector<SourcePoint> MapAll() { return Map(0, 0, globals->rows, globals->cols); }

    // Every pixel of MapAll takes its colour from its own place.
    void ExpectEveryPixelInPlace(const std::vector<SourcePoint>& points) {
        for (int32_t y = 0; y < globals->rows; ++y)
            for (int32_t x = 0; x < globals->cols; ++x)
                ASSERT_EQ(points[y * globals->cols + x], PointAt(y, x)) << y << ", " << x;
    }

    // A mask of the working rectangle's size with `m(row, col)`, rows padded.
    template <typename Weight>
    void SetMask(Weight m) {
        maskStride_ = globals->cols + 3;
        mask_.assign(size_t(globals->rows) * size_t(maskStride_), 0xEE);
        for (int32_t y = 0; y < globals->rows; ++y)
            for (int32_t x = 0; x < globals->cols; ++x) mask_[y * maskStride_ + x] = uint8_t(m(y, x));
        block.hasMask = true;
        block.hostHandlesExtras = false;
        block.maskRect = block.filterRect;
        block.maskData = mask_.data();
        block.maskStride = maskStride_;
    }

    // Angle tables that reveal the index a kernel looks up: entry k turns an
    // offset of one pixel to the right into one of k / 65536 pixel downward.
    void RevealAngleIndex(int16_t index) {
        std::fill(globals->indexTable, globals->indexTable + globals->maxrad + 1, index);
        for (int32_t k = 0; k <= kAngleSteps; ++k) {
            globals->sinTable[k] = k * 16384;
            globals->cosTable[k] = 0;
        }
    }

    // Every pixel of several areas as the library's calls give it.
    void ExpectEveryPixelAsByCalls();

    std::vector<uint8_t> mask_;
    int32_t maskStride_ = 0;
};

struct Setting {
    int16_t amount, ridges;
};
const Setting kSettings[] = {{10, 5}, {-10, 5}, {100, 1}, {-100, 1}, {1, 5}};

TEST_F(KernelTest, CentreMapsToItselfInEveryStyle) {
    struct { int32_t rows, cols; } const kRects[] = {{101, 101}, {60, 100}, {100, 60}, {1, 1}};
    for (const auto& rect : kRects)
        for (const Setting& setting : kSettings)
            for (WaveStyle type : kStyles) {
                SCOPED_TRACE(testing::Message() << rect.rows << " x " << rect.cols << ", Amount "
                                                << setting.amount << ", Ridges " << setting.ridges
                                                << ", Type " << type);
                Build(rect.rows, rect.cols, setting.amount, setting.ridges, type);
                const int32_t y = globals->ycent, x = globals->xcent;
                EXPECT_EQ(Map(y, x, y + 1, x + 1)[0], PointAt(y, x));
            }
}

TEST_F(KernelTest, AmountZeroMapsEveryPixelToItselfOnASquare) {
    for (WaveStyle type : kStyles) {
        SCOPED_TRACE(testing::Message() << "Type " << type);
        Build(64, 64, 0, 5, type);
        ExpectEveryPixelInPlace(MapAll());
    }
}

// On a rectangle that is not square only the rounding of the aspect factors moves them.
TEST_F(KernelTest, AmountZeroOnAnOblongMovesOnlyByTheAspectRounding) {
    for (WaveStyle type : kStyles) {
        SCOPED_TRACE(testing::Message() << "Type " << type);
        Build(60, 100, 0, 5, type);
        const std::vector<SourcePoint> points = MapAll();
        for (int32_t y = 0; y < 60; ++y)
            for (int32_t x = 0; x < 100; ++x) {
                ASSERT_NEAR(points[y * 100 + x].row, y * kFixedOne, kFixedOne / 1000) << y << ", " << x;
                ASSERT_EQ(points[y * 100 + x].col, x * kFixedOne) << y << ", " << x;
            }
    }
}

// The corners outside the inscribed circle do not move, however strong the effect.
TEST_F(KernelTest, PixelsOutsideTheInscribedCircleStayOnASquare) {
    for (int16_t amount : {10, -100})
        for (WaveStyle type : kStyles) {
            SCOPED_TRACE(testing::Message() << "Amount " << amount << ", Type " << type);
            Build(64, 64, amount, 5, type);
            const std::vector<SourcePoint> points = MapAll();
            int outside = 0, moved = 0;
            for (int32_t y = 0; y < 64; ++y)
                for (int32_t x = 0; x < 64; ++x) {
                    const int32_t dx = 8 * (x - globals->xcent), dy = 8 * (y - globals->ycent);
                    const bool beyond = dx * dx + dy * dy >= (globals->fadeRadius + 1) * (globals->fadeRadius + 1);
                    if (beyond) {
                        ++outside;
                        ASSERT_EQ(points[y * 64 + x], PointAt(y, x)) << y << ", " << x;
                    } else {
                        moved += !(points[y * 64 + x] == PointAt(y, x));
                    }
                }
            EXPECT_GT(outside, 500);
            EXPECT_GT(moved, 1000) << "inside the circle the ridges move";
        }
}

TEST_F(KernelTest, MaskZeroLeavesEveryPixelInPlace) {
    for (WaveStyle type : kStyles) {
        SCOPED_TRACE(testing::Message() << "Type " << type);
        Build(64, 64, 10, 5, type);
        SetMask([](int32_t, int32_t) { return 0; });
        ExpectEveryPixelInPlace(MapAll());
    }
}

// A mask byte m below 255 scales the angle index by m / 256, rounded down; 255
// keeps the whole index. The tables are replaced by ones that show the index looked up.
TEST_F(KernelTest, MaskScalesTheAngleIndex) {
    const struct { int m; int32_t index; } kWeights[] = {{0, 0}, {1, 16}, {128, 2048}, {254, 4064}, {255, 4096}};
    Build(33, 33, 10, 5, styleAroundCenter);
    RevealAngleIndex(int16_t(kAngleSteps));
    const int32_t y = globals->ycent, x = globals->xcent + 1;
    for (const auto& weight : kWeights) {
        SetMask([&](int32_t, int32_t) { return weight.m; });
        const SourcePoint point = Map(y, x, y + 1, x + 1)[0];
        EXPECT_EQ(point.row - y * kFixedOne, weight.index) << "mask " << weight.m;
        EXPECT_EQ(point.col, globals->xcent * kFixedOne) << "mask " << weight.m;
    }
}

// A fully selected pixel takes the whole effect: a mask of 255 everywhere maps
// every pixel exactly as no mask does, in every style, on squares and oblongs.
TEST_F(KernelTest, FullySelectedPixelsTakeTheWholeEffect) {
    struct { int32_t rows, cols; } const kRects[] = {{64, 64}, {40, 90}, {90, 40}};
    for (WaveStyle type : kStyles)
        for (const Setting& s : kSettings)
            for (const auto& rect : kRects) {
                SCOPED_TRACE(testing::Message() << "Type " << type << ", Amount " << s.amount << ", "
                                                << rect.cols << " x " << rect.rows);
                Build(rect.rows, rect.cols, s.amount, s.ridges, type);
                block.hasMask = false;
                const std::vector<SourcePoint> unmasked = MapAll();
                SetMask([](int32_t, int32_t) { return 255; });
                EXPECT_EQ(MapAll(), unmasked);
            }
}

// Below 255 the weight stays m / 256: a "Pond ripples" shift d becomes
// FixMul(m x 256, d), so 254 moves a pixel less far than the whole effect.
TEST_F(KernelTest, PartlySelectedPixelsKeepTheirWeight) {
    const int kWeights[] = {1, 128, 254};
    Build(64, 64, 100, 1, stylePondRipples);
    block.hasMask = false;
    const std::vector<SourcePoint> whole = MapAll();
    for (int m : kWeights) {
        SCOPED_TRACE(testing::Message() << "mask " << m);
        SetMask([&](int32_t, int32_t) { return m; });
        const std::vector<SourcePoint> weighted = MapAll();
        int shorter = 0;
        for (int32_t y = 0; y < 64; ++y)
            for (int32_t x = 0; x < 64; ++x) {
                const size_t i = size_t(y) * 64 + size_t(x);
                const Fixed d = whole[i].col - PointAt(y, x).col;
                ASSERT_EQ(weighted[i].col - PointAt(y, x).col, FixMul(m * 256, d)) << y << ", " << x;
                shorter += weighted[i].col != whole[i].col;
            }
        EXPECT_GT(shorter, 1000);
    }
}

// The mask byte of pixel (y, x) is byte x of row y, rows maskStride apart (255
// weighs the whole angle, the others m / 256).
TEST_F(KernelTest, MaskIsReadAtEachPixelsOwnPlace) {
    Build(40, 40, 10, 5, styleAroundCenter);
    RevealAngleIndex(int16_t(kAngleSteps));
    auto weight = [](int32_t y, int32_t x) { return (y * 37 + x * 11 + 5) & 255; };
    SetMask(weight);
    const std::vector<SourcePoint> points = MapAll();
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = globals->xcent + 1; x < 40; ++x) {
            // Turned by index k, an offset (dx, dy) lands at dx x k / 65536 pixel below the centre.
            const int32_t lookedUp = (points[y * 40 + x].row - globals->ycent * kFixedOne) / (x - globals->xcent);
            ASSERT_EQ(lookedUp, weight(y, x) == 255 ? 4096 : 16 * weight(y, x)) << y << ", " << x;
        }
}

TEST_F(KernelTest, MaskIsIgnoredUnlessTheModuleWeightsByIt) {
    struct MaskCase {
        const char* name;
        void (*change)(FilterParamBlock&);
    };
    const MaskCase kCases[] = {
        {"the host handles the extras", [](FilterParamBlock& b) { b.hostHandlesExtras = true; }},
        {"no mask", [](FilterParamBlock& b) { b.hasMask = false; }},
        {"empty mask rectangle", [](FilterParamBlock& b) { b.maskRect.bottom = b.maskRect.top; }},
        {"no mask data", [](FilterParamBlock& b) { b.maskData = nullptr; }},
    };
    for (WaveStyle type : kStyles) {
        Build(48, 48, 10, 5, type);
        const std::vector<SourcePoint> unmasked = MapAll();
        for (const MaskCase& c : kCases) {
            SCOPED_TRACE(testing::Message() << c.name << ", Type " << type);
            SetMask([](int32_t, int32_t) { return 0; });
            c.change(block);
            EXPECT_EQ(MapAll(), unmasked);
        }
        block.hasMask = false;
    }
}

// On a rectangle 100 wide and 60 high the rows are stretched by 5/3 to measure
// the radius and shrunk by 0.6 afterwards: a shift d moves the source d pixels
// sideways and 0.6 d down.
TEST_F(KernelTest, PondRipplesOnAnOblongShiftsTheShorterSideLess) {
    Build(60, 100, 0, 5, stylePondRipples);
    const std::vector<SourcePoint> still = MapAll();
    Build(60, 100, 10, 5, stylePondRipples);
    const std::vector<SourcePoint> moved = MapAll();
    Fixed largest = 0;
    for (size_t i = 0; i < moved.size(); ++i) {
        const Fixed d = moved[i].col - still[i].col;
        largest = std::max(largest, std::abs(d));
        ASSERT_NEAR(moved[i].row - still[i].row, FixMul(d, globals->unsqueeze), 2) << "pixel " << i;
        ASSERT_NEAR(moved[i].row - still[i].row, 0.6 * d, kFixedOne / 1000.0) << "pixel " << i;
    }
    EXPECT_GT(largest, 10 * kFixedOne);
}

// A positive Amount in "Out from center" takes colours from nearer the centre.
TEST_F(KernelTest, OutFromCenterPullsAlongTheRadius) {
    Build(101, 101, 10, 5, styleOutFromCenter);
    const int32_t y = globals->ycent;
    const std::vector<SourcePoint> row = Map(y, 0, y + 1, 101);
    const Fixed centre = globals->xcent * kFixedOne;
    for (int32_t x = 0; x < 101; ++x) {
        EXPECT_EQ(row[x].row, y * kFixedOne) << x;
        EXPECT_LE(std::abs(row[x].col - centre), std::abs(x * kFixedOne - centre)) << x;
    }
}

// Rows grow downward and a positive Amount gives a negative angle: the source of
// a pixel right of the centre lies above it, and the content turns clockwise.
TEST_F(KernelTest, AroundCenterTurnsTheContentClockwise) {
    Build(101, 101, 10, 5, styleAroundCenter);
    const int32_t y = globals->ycent, x = globals->xcent + 5;  // the innermost crest, w = 0.9
    const SourcePoint point = Map(y, x, y + 1, x + 1)[0];
    EXPECT_LT(point.row, y * kFixedOne - kFixedOne);
    EXPECT_LT(point.col, x * kFixedOne);
}

TEST_F(KernelTest, EmptyRangeTouchesNothing) {
    Build(20, 10, 10, 5, stylePondRipples);
    for (int16_t index : {0, 1}) {
        std::vector<SourcePoint> points(10, SourcePoint{-1, -1});
        KernelParams params{globals, points.data(), 0, 7, 10, 10, 7, stylePondRipples};
        globals->progressDone = 123;
        MapPondRipples(&params, index);
        EXPECT_EQ(globals->progressDone, 123) << "worker " << index;
        EXPECT_EQ(hostCalls.progressCalls, 0);
        EXPECT_EQ(hostCalls.abortCalls, 0);
        EXPECT_TRUE(std::all_of(points.begin(), points.end(), [](const SourcePoint& p) { return p.row == -1; }));
    }
}

// Worker 0 of the final run reports every row with the shared count, then asks
// whether to stop.
TEST_F(KernelTest, WorkerZeroReportsEveryRow) {
    Build(20, 10, 10, 5, styleAroundCenter);
    globals->totalrows = 200;
    globals->progressDone = 40;
    Map(4, 0, 9, 10, 0);
    EXPECT_EQ(globals->progressDone, 90);
    EXPECT_EQ(hostCalls.progressCalls, 5);
    EXPECT_EQ(hostCalls.abortCalls, 5);
    EXPECT_EQ(hostCalls.lastDone, 90);
    EXPECT_EQ(hostCalls.lastTotal, 200);
}

TEST_F(KernelTest, OtherWorkersOnlyCount) {
    Build(20, 10, 10, 5, styleOutFromCenter);
    Map(0, 2, 5, 10, 3);
    EXPECT_EQ(globals->progressDone, 5 * 8);
    EXPECT_EQ(hostCalls.progressCalls, 0);
    EXPECT_EQ(hostCalls.abortCalls, 0);
}

TEST_F(KernelTest, PreviewNeverCallsTheHost) {
    Build(20, 10, 10, 5, stylePondRipples);
    globals->dialogPhase = true;
    const std::vector<SourcePoint> points = Map(0, 0, 20, 10, 0);
    EXPECT_EQ(globals->progressDone, 0);
    EXPECT_EQ(hostCalls.progressCalls, 0);
    EXPECT_EQ(hostCalls.abortCalls, 0);
    EXPECT_EQ(points[0], PointAt(0, 0)) << "all rows mapped";
    EXPECT_EQ(points.back(), PointAt(19, 9));
}

// The source of pixel (y, x) by the steps of the kernels, every product and radius
// by the library's own call; mask byte m, or -1 for none.
SourcePoint PointByCalls(const FilterGlobals* g, int32_t y, int32_t x, int m) {
    const auto sum = [](int64_t a, int64_t b) { return Fixed(uint32_t(uint64_t(a + b))); };
    const bool wider = g->cols > g->rows, taller = g->rows > g->cols;
    Fixed dy = sum(int64_t(y - g->ycent) * kFixedOne, 0), dx = sum(int64_t(x - g->xcent) * kFixedOne, 0);
    if (wider) dy = FixMul(dy, g->squeeze);
    if (taller) dx = FixMul(dx, g->unsqueeze);
    int32_t r = g->maxrad <= 32767 ? Hypot(g->hypotStorage, int16_t(dx >> 13), int16_t(dy >> 13))
                                   : HypotWide(g->hypotStorage, dx >> 13, dy >> 13);
    r = std::min(r, g->maxrad);
    const bool weighted = m >= 0 && m != 255;
    Fixed movedX = dx, movedY = dy;
    if (g->Type == styleAroundCenter) {
        int32_t k = g->indexTable[r];
        if (weighted) k = FixMul(k * kFixedOne, m * 256) >> 16;
        const Fract s = g->sinTable[k], c = g->cosTable[k];
        movedX = sum(FracMul(dx, c), -int64_t(FracMul(dy, s)));
        movedY = sum(FracMul(dx, s), FracMul(dy, c));
    } else if (g->Type == styleOutFromCenter) {
        Fixed q = g->sinTable[r];
        if (weighted) q = sum(FixMul(sum(q, -kFixedOne), m * 256), kFixedOne);
        movedX = FixMul(dx, q);
        movedY = FixMul(dy, q);
    } else {
        Fixed d = g->sinTable[r];
        if (weighted) d = FixMul(m * 256, d);
        movedX = sum(dx, d);
        movedY = sum(dy, d);
    }
    if (wider) movedY = FixMul(movedY, g->unsqueeze);
    if (taller) movedX = FixMul(movedX, g->squeeze);
    return SourcePoint{sum(movedY, g->ycent * kFixedOne), sum(movedX, g->xcent * kFixedOne)};
}

// The kernels' pixel loops (products in place, in four vector lanes and in eight
// where the processor has AVX2, runs of columns in batches) against the steps made
// with the library's calls, pixel by pixel: squares and oblongs, single rows and
// columns, parts of rows that begin and end anywhere in a batch, with and without
// a mask, in every style.
TEST_F(KernelTest, EveryPixelIsTheOneTheLibrarysCallsGive) {
    for (bool wide : {true, false}) {
        if (SetWideKernelLoops(wide) != wide) continue;  // no AVX2 here
        SCOPED_TRACE(wide ? "eight-pixel loops" : "four-pixel loops");
        ExpectEveryPixelAsByCalls();
    }
    SetWideKernelLoops(true);
}

void KernelTest::ExpectEveryPixelAsByCalls() {
    struct Area {
        int32_t rows, cols;
        int32_t top, left, bottom, right;  // the part mapped; -1: to the end
    };
    const Area kAreas[] = {{101, 101, 0, 0, -1, -1}, {60, 100, 0, 0, -1, -1}, {100, 60, 0, 0, -1, -1},
                           {1, 1, 0, 0, -1, -1},     {1, 77, 0, 0, -1, -1},   {77, 1, 0, 0, -1, -1},
                           {37, 203, 5, 3, 30, 198}, {203, 37, 7, 1, 190, 36}, {90, 90, 44, 45, 46, 46}};
    const Setting kStrong[] = {{10, 5}, {-100, 1}, {100, 20}, {-37, 13}};
    for (WaveStyle type : kStyles)
        for (const Setting& setting : kStrong)
            for (const Area& area : kAreas)
                for (bool masked : {false, true}) {
                    SCOPED_TRACE(testing::Message() << "Type " << type << ", Amount " << setting.amount << ", "
                                                    << area.cols << " x " << area.rows << (masked ? ", masked" : ""));
                    Build(area.rows, area.cols, setting.amount, setting.ridges, type);
                    const auto weight = [](int32_t y, int32_t x) { return (y * 53 + x * 29 + 3) % 263 % 256; };
                    if (masked)
                        SetMask(weight);
                    else
                        block.hasMask = false;
                    const int32_t bottom = area.bottom < 0 ? area.rows : area.bottom;
                    const int32_t right = area.right < 0 ? area.cols : area.right;
                    const std::vector<SourcePoint> points = Map(area.top, area.left, bottom, right);
                    size_t i = 0;
                    for (int32_t y = area.top; y < bottom; ++y)
                        for (int32_t x = area.left; x < right; ++x, ++i)
                            ASSERT_EQ(points[i], PointByCalls(globals, y, x, masked ? weight(y, x) : -1))
                                << y << ", " << x;
                }
}

// The host asks to stop: worker 0 leaves the rest of its rows unwritten.
TEST_F(KernelTest, AbortLeavesTheRemainingRowsUnwritten) {
    const struct { int stopAt; int32_t rowsWritten; } kAborts[] = {{1, 0}, {3, 2}, {6, 5}};
    for (WaveStyle type : kStyles)
        for (const auto& abort : kAborts) {
            SCOPED_TRACE(testing::Message() << "Type " << type << ", stop at row " << abort.stopAt);
            Build(20, 10, 10, 5, type);
            hostCalls.abortCalls = 0;
            hostCalls.abortOnCall = abort.stopAt;
            globals->resultCode = resultOK;
            globals->progressDone = 0;
            const std::vector<SourcePoint> points = Map(0, 0, 6, 10, 0);
            EXPECT_EQ(globals->resultCode, resultStopped);
            EXPECT_EQ(hostCalls.abortCalls, abort.stopAt);
            EXPECT_EQ(globals->progressDone, abort.stopAt * 10);
            for (size_t i = 0; i < points.size(); ++i)
                EXPECT_EQ(points[i].row == INT32_MIN, int32_t(i / 10) >= abort.rowsWritten) << "entry " << i;
        }
}

}  // namespace

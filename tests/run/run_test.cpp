// The filter run from Prepare to Finish, through the entry point and a small
// in-process host: result codes, requests, the resources a run holds, and the
// filtered image's properties.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/engine.h"
#include "tests/common/host_rect.h"
#include "tests/run/fake_host.h"

using fakehost::Host;
using fakehost::ScriptItem;

namespace {

// The order is top, left, bottom, right, as in the host's rectangles. The parentheses around
// HostRect are needed: the preprocessor does not treat braces as grouping, so the commas would
// otherwise split the value into several macro arguments.
#define EXPECT_RECT(actual, t, l, b, r) EXPECT_EQ((actual), (HostRect{t, l, b, r}))

// Builds a complete script, so a run played from it depends on no default. The cast on the type is
// required, since an unsigned value may not be narrowed to int32_t inside braces.
std::vector<ScriptItem> Style(int16_t amount, int16_t ridges, uint32_t type) {
    return {{keyAmount, false, amount}, {keyRidges, false, ridges}, {keyType, true, int32_t(type)}};
}

// --- Prepare ------------------------------------------------------------------

TEST(Prepare, CreatesTheBlockWhenParametersWasSkipped) {
    Host host(40, 60);
    EXPECT_EQ(host.Call(selectorPrepare), resultOK);
    ASSERT_NE(host.Params(), nullptr);
    EXPECT_EQ(host.Globals()->Amount, 10);
    // Without a Parameters call there is no dialog to show. The two null pointers below show that
    // Prepare sets up neither the pool nor the sine table.
    EXPECT_FALSE(host.Globals()->dialogPhase);
    EXPECT_EQ(host.Globals()->threadPool, nullptr);
    EXPECT_EQ(host.Globals()->sinTable, nullptr);
}

TEST(Prepare, FixesTheTilesAndAsksForMemory) {
    Host host(100, 300);
    // A marker that no real request equals, so the value checked at the end must have been written
    // by this call.
    host.block.memoryRequest = -1;
    ASSERT_EQ(host.Call(selectorPrepare), resultOK);
    const FilterGlobals* g = host.Globals();
    EXPECT_EQ(g->rows, 100);
    EXPECT_EQ(g->cols, 300);
    // A tile is at most 256 on a side: the 300 columns are cut to 256, while the 100 rows fit
    // whole.
    EXPECT_EQ(g->tileCols, 256);
    EXPECT_EQ(g->tileRows, 100);
    // The larger side, 300, is doubled to 600 and used for both legs: the square root of 600 * 600
    // + 600 * 600 is about 848.5, which gives 849.
    EXPECT_EQ(g->maxrad, 849);  // the diagonal of 600 x 600
    // Worked out: 102 * 256 is 26112, plus 849 is 26961, times 8 is 215688, plus 8 is 215696. The
    // request follows the tile's width and not the full 300 columns.
    EXPECT_EQ(host.block.memoryRequest, ((100 + 2) * 256 + 849) * 8 + 8);
}

TEST(Prepare, RefusesAreasWhoseLargerSideDoubledExceeds23000) {
    const struct {
        // The limit is inclusive: 11500 doubled is exactly 23000 and passes, while 11501 gives
        // 23002 and is refused. Both orientations appear because either side can be the larger
        // one.
        int16_t rows, cols, expected;
    } kSizes[] = {{1, 11500, resultOK}, {11500, 1, resultOK}, {1, 11501, resultStopped},
                  {11501, 2, resultStopped}, {1, 1, resultOK}};
    for (const auto& size : kSizes) {
        Host host(1, 1);  // the image is not read at Prepare: only the rectangle counts
        host.block.filterRect = {0, 0, size.rows, size.cols};
        host.block.memoryRequest = -1;
        EXPECT_EQ(host.Call(selectorPrepare), size.expected) << size.rows << " x " << size.cols;
        // The marker must survive exactly when the area is refused, so the size check has to come
        // before the memory request is written.
        EXPECT_EQ(host.block.memoryRequest == -1, size.expected != resultOK);
        EXPECT_EQ(host.Globals()->indexTable, nullptr);
    }
}

TEST(Prepare, AFailedScriptReadStopsBeforeTheSizeCheck) {
    Host host(40, 60);
    ASSERT_EQ(host.Call(selectorPrepare), resultOK);
    // A value that neither the block (10) nor the script (5) holds. If it is still there after the
    // second Prepare, the copy from block to record did not take place.
    host.Globals()->Amount = 77;
    host.block.memoryRequest = -1;
    // A null token stands for a reader that could not be opened, which Prepare reports as out of
    // memory.
    host.reader.openReader = [](Descriptor) -> DescriptorToken { return nullptr; };
    host.Play({{keyAmount, false, 5}});
    EXPECT_EQ(host.Call(selectorPrepare), resultOutOfMemory);
    EXPECT_EQ(host.Globals()->Amount, 77);  // the block was not copied in
    EXPECT_EQ(host.block.memoryRequest, -1);
}

TEST(Prepare, ABlockThatCannotBeCreatedIsOutOfMemory) {
    Host host(40, 60);
    // The record has to exist beforehand, or the failure armed next would hit its allocation and
    // not the block's.
    ASSERT_EQ(host.CreateRecord(), resultBadSelector);
    SupportFailAllocation(1);
    EXPECT_EQ(host.Call(selectorPrepare), resultOutOfMemory);
    EXPECT_EQ(host.block.paramHandle, nullptr);
    EXPECT_EQ(host.Call(selectorFinish), resultOK);  // nothing to record, nothing to release
}

TEST(Prepare, WithTheDialogARequestAboveTheLimitIsOutOfMemory) {
    Host host(200, 200);
    host.block.memoryLimit = 1000;
    // Parameters switches the dialog on. By the formula checked above, a 200 x 200 area asks for
    // (202 * 200 + 566) * 8 + 8 = 327736, far above the limit of 1000.
    ASSERT_EQ(host.Call(selectorParameters), resultOK);
    EXPECT_EQ(host.Call(selectorPrepare), resultOutOfMemory);
}

// --- Start --------------------------------------------------------------------

TEST(Start, WithoutPropertyOrAuxServicesRequestsNothing) {
    // Each round takes away one of the two services and leaves the other, so either absence alone
    // must stop Start.
    for (int missing = 0; missing < 2; ++missing) {
        Host host(40, 60);
        ASSERT_EQ(host.Call(selectorPrepare), resultOK);
        if (missing == 0) host.block.propertyServices = nullptr;
        else host.block.auxServices = nullptr;
        // A recognizable rectangle: still finding 1, 2, 3, 4 afterwards shows that Start gave up
        // before writing a request. The empty propertiesAsked below shows that a missing auxiliary
        // service is noticed before the host is asked anything.
        host.block.inputRect = {1, 2, 3, 4};
        EXPECT_EQ(host.Call(selectorStart), resultHostLacking);
        EXPECT_RECT(host.block.inputRect, 1, 2, 3, 4);
        EXPECT_EQ(host.Globals()->threadPool, nullptr);
        EXPECT_EQ(host.Globals()->sourceMap, nullptr);
        EXPECT_TRUE(host.record.propertiesAsked.empty());
        // The host may call Finish after a refused Start, so Finish has to cope with a pool and a
        // source map that were not created.
        EXPECT_EQ(host.Call(selectorFinish), resultOK);
    }
}

TEST(Start, TheHostsInterpolationLessOneIsTheMethod) {
    const struct {
        int32_t intp;
        bool answered;
        int16_t method;
    } kAnswers[] = {{1, true, 0}, {2, true, 1}, {3, true, 2}, {0, false, 2}};
    for (const auto& answer : kAnswers) {
        Host host(40, 60);
        if (answer.answered) host.SetIntp(answer.intp);
        else host.LeaveIntpUnanswered();
        ASSERT_EQ(host.Call(selectorPrepare), resultOK);
        ASSERT_EQ(host.Call(selectorStart), resultOK);
        EXPECT_EQ(host.Globals()->interpMethod, answer.method);
        // Comparing the whole list also checks that the property is asked once and that Start asks
        // for no other.
        EXPECT_EQ(host.record.propertiesAsked, std::vector<uint32_t>{kPropInterpolation});
        EXPECT_EQ(host.Call(selectorFinish), resultOK);
    }
}

TEST(Start, RequestsTheWholeRectangleAsInputAndTheTopLeftTile) {
    Host host(120, 320);
    // The rectangle starts away from the origin, so a request that forgot the offset would show.
    // It is 100 rows by 300 columns.
    host.block.filterRect = {10, 20, 110, 320};
    ASSERT_EQ(host.Call(selectorPrepare), resultOK);
    ASSERT_EQ(host.Call(selectorStart), resultOK);
    EXPECT_RECT(host.block.inputRect, 10, 20, 110, 320);
    // The right edge is 20 + 256 = 276. The bottom stays at 110, because 100 rows fit in one tile.
    EXPECT_RECT(host.block.outputRect, 10, 20, 110, 276);
    EXPECT_EQ(host.block.inputOption, -2);
    EXPECT_EQ(host.block.outputOption, -2);
    EXPECT_EQ(host.block.maskOption, -2);
    // Despite its name, totalrows counts pixels here: 100 * 300 = 30000. It is the total that
    // progressDone works towards.
    EXPECT_EQ(host.Globals()->totalrows, 100 * 300);
    EXPECT_EQ(host.Globals()->progressDone, 0);
    EXPECT_NE(host.Globals()->threadPool, nullptr);
    EXPECT_NE(host.Globals()->sourceMap, nullptr);
    EXPECT_EQ(host.Call(selectorFinish), resultOK);
}

// The last plane is the sum of the planes less one: 3 colors, 1 transparency and 1 mask give 4. A
// layer mask counts only beside transparency, so 3 colors and a mask alone give 2. When the host
// handles the extras, the color planes alone are requested. Nothing is delivered here, so the
// image itself need not have these planes.
TEST(Start, RequestsThePlanesOfTheLayer) {
    const struct {
        const char* name;
        int16_t imagePlanes, color, transparency, layerMasks, inverted;
        bool hostHandlesExtras;
        int16_t lastPlane;
    } kLayers[] = {
        {"RGB", 3, 3, 0, 0, 0, false, 2},
        {"RGB, transparency, a layer mask", 3, 3, 1, 1, 0, false, 4},
        {"RGB, a layer mask, no transparency", 3, 3, 0, 1, 0, false, 2},
        {"RGB, transparency, an inverted mask", 3, 3, 1, 0, 1, false, 4},
        {"transparency the host handles", 3, 3, 1, 1, 0, true, 2},
        {"gray with transparency", 1, 1, 1, 0, 0, false, 1},
    };
    for (const auto& layer : kLayers) {
        Host host(20, 30);
        host.block.imagePlanes = layer.imagePlanes;
        host.block.inputColorPlanes = host.block.outputColorPlanes = layer.color;
        host.block.inputTransparencyPlanes = host.block.outputTransparencyPlanes = layer.transparency;
        host.block.inputLayerMasks = host.block.outputLayerMasks = layer.layerMasks;
        host.block.inputInvertedMasks = host.block.outputInvertedMasks = layer.inverted;
        host.block.hostHandlesExtras = layer.hostHandlesExtras;
        ASSERT_EQ(host.Call(selectorPrepare), resultOK);
        ASSERT_EQ(host.Call(selectorStart), resultOK);
        EXPECT_EQ(host.block.inputFirstPlane, 0) << layer.name;
        EXPECT_EQ(host.block.inputLastPlane, layer.lastPlane) << layer.name;
        EXPECT_EQ(host.block.outputFirstPlane, 0) << layer.name;
        EXPECT_EQ(host.block.outputLastPlane, layer.lastPlane) << layer.name;
        EXPECT_EQ(host.Call(selectorFinish), resultOK);
    }
}

TEST(Start, TheMaskIsRequestedByWhoWeightsTheEffect) {
    {
        Host host(40, 60);  // the module weights: whole rectangle, the host does not blend
        host.SetMask(std::vector<uint8_t>(40 * 60, 255));
        host.block.hostBlendsMask = true;
        host.block.inputRate = kFixedOne;
        // A rate that differs from the expected one, so the check below fails unless Start
        // replaces it.
        host.block.maskRate = 5 * kFixedOne;
        ASSERT_EQ(host.Call(selectorPrepare), resultOK);
        ASSERT_EQ(host.Call(selectorStart), resultOK);
        EXPECT_RECT(host.block.maskRect, 0, 0, 40, 60);
        EXPECT_FALSE(host.block.hostBlendsMask);
        EXPECT_EQ(host.block.maskRate, kFixedOne);
        EXPECT_EQ(host.Call(selectorFinish), resultOK);
    }
    {
        // 300 rows exceed the tile's 256, which makes the tile's mask rectangle differ from the
        // whole one. With a smaller image the two ways of asking could not be told apart.
        Host host(300, 60);  // the host handles extras: the mask of the tile, and it blends
        host.SetMask(std::vector<uint8_t>(300 * 60, 255));
        host.block.hostHandlesExtras = true;
        host.block.hostBlendsMask = true;
        ASSERT_EQ(host.Call(selectorPrepare), resultOK);
        ASSERT_EQ(host.Call(selectorStart), resultOK);
        EXPECT_RECT(host.block.maskRect, 0, 0, 256, 60);
        EXPECT_TRUE(host.block.hostBlendsMask);
        EXPECT_EQ(host.Call(selectorFinish), resultOK);
    }
    {
        Host host(40, 60);  // no mask: its fields stay as the host gave them
        host.block.maskRect = {7, 7, 9, 9};
        host.block.maskRate = 3 * kFixedOne;
        ASSERT_EQ(host.Call(selectorPrepare), resultOK);
        ASSERT_EQ(host.Call(selectorStart), resultOK);
        EXPECT_RECT(host.block.maskRect, 7, 7, 9, 9);
        EXPECT_EQ(host.block.maskRate, 3 * kFixedOne);
        EXPECT_EQ(host.Call(selectorFinish), resultOK);
    }
}

// --- Continue and Finish ------------------------------------------------------------

TEST(Continue, AFailedDialogEndsTheRunWithEmptyRequests) {
    Host host(40, 60);
    host.SetMask(std::vector<uint8_t>(40 * 60, 255));
    // Calling Parameters switches the dialog on, which sends the first Continue to the dialog
    // before any tile is filtered.
    ASSERT_EQ(host.Call(selectorParameters), resultOK);
    ASSERT_EQ(host.Call(selectorPrepare), resultOK);
    ASSERT_EQ(host.Call(selectorStart), resultOK);
    const std::vector<uint8_t> before = host.result;
    host.Deliver();
    EXPECT_EQ(host.Call(selectorContinue), resultDialogFailed);
    // Empty requests are how the module tells the host to stop sending Continue. The mask
    // rectangle has to be emptied too, or a host that looks at all three would go on.
    EXPECT_EQ(host.block.inputRect.bottom, host.block.inputRect.top);
    EXPECT_EQ(host.block.outputRect.bottom, host.block.outputRect.top);
    EXPECT_EQ(host.block.maskRect, host.block.inputRect);
    EXPECT_TRUE(host.RequestsEmpty());
    EXPECT_EQ(host.Call(selectorFinish), resultOK);
    EXPECT_EQ(host.result, before);
    EXPECT_FALSE(host.Globals()->dialogPhase);
}

TEST(Continue, WalksEveryTileAndFinishReleasesEverything) {
    // Taken before the host exists, so the count after the inner block also covers what the host
    // gives back when it is destroyed.
    const int32_t before = SupportLiveBlocks();
    {
        // With tiles of at most 256 a side this makes six: rows split into 256 and 44, columns
        // into 256, 256 and 88. The walk therefore meets cut tiles at both edges.
        Host host(300, 600);
        EXPECT_EQ(host.Run(), resultOK);
        const FilterGlobals* g = host.Globals();
        EXPECT_EQ(g->progressDone, 300 * 600);
        EXPECT_EQ(host.record.lastTotal, 300 * 600);
        // The last report is only bounded, as it may come before the final pixels are done.
        // progressDone above has to match the total exactly.
        EXPECT_GT(host.record.lastDone, 0);
        EXPECT_LE(host.record.lastDone, 300 * 600);
        EXPECT_EQ(g->threadPool, nullptr);
        EXPECT_EQ(g->sinTable, nullptr);
        EXPECT_EQ(g->sourceMap, nullptr);
        // The record and the parameter block are all that stays.
        EXPECT_EQ(SupportLiveBlocks(), before + 2);
    }
    EXPECT_EQ(SupportLiveBlocks(), before);
}

TEST(Continue, TwoRunsInARowKeepTheBlockAndLeakNothing) {
    Host host(50, 70);
    host.Play(Style(-30, 7, valueAroundCenter));
    ASSERT_EQ(host.Run(), resultOK);
    // Counted after the first run, when the record and the block already exist, so a rise after
    // the second run would be something that run left behind.
    const int32_t afterFirst = SupportLiveBlocks();
    const std::vector<uint8_t> first = host.result;
    // Clears the first run's picture; otherwise a second run that wrote nothing would still
    // compare equal.
    host.result = host.source;
    ASSERT_EQ(host.Run(), resultOK);  // no script: the stored parameters again
    EXPECT_EQ(SupportLiveBlocks(), afterFirst);
    EXPECT_EQ(host.result, first);
    EXPECT_EQ(host.Params()->Amount, -30);
}

TEST(Continue, AbortStopsTheRunWithResultOne) {
    Host host(300, 600);
    host.record.abortAtCall = 5;
    EXPECT_EQ(host.Run(), resultStopped);
    // The count stops at the call that answered true: once told to abort, the module must not ask
    // again or go on to another tile.
    EXPECT_EQ(host.record.abortCalls, 5);
    EXPECT_EQ(host.Globals()->threadPool, nullptr);  // Finish ran
}

// Every allocation of a run, made to fail in turn: a clear code, a run that can
// still be finished, and nothing left behind.
TEST(RunFailures, EveryAllocationFailingInTurn) {
    // Works in two passes for each of the six combinations of style and mask. A clean run counts
    // its allocations, then one run is made for each of them with that allocation failing. Both
    // passes need the same size, mask and script, or the numbers would point at different
    // allocations.
    const uint32_t kStyles[] = {valueAroundCenter, valueOutFromCenter, valuePondRipples};
    for (uint32_t style : kStyles) {
        for (bool withMask : {false, true}) {
            int32_t clean = 0;
            {
                Host host(70, 90);
                if (withMask) host.SetMask(std::vector<uint8_t>(70 * 90, 200));
                host.Play(Style(40, 6, style));
                ASSERT_EQ(host.CreateRecord(), resultBadSelector);  // the record exists before counting
                const int32_t start = SupportAllocationCount();
                ASSERT_EQ(host.Run(), resultOK);
                clean = SupportAllocationCount() - start;
            }
            // Guards the loop below, which would check next to nothing if the counter did not
            // work.
            ASSERT_GT(clean, 2);
            for (int32_t failing = 1; failing <= clean; ++failing) {
                const int32_t before = SupportLiveBlocks();
                {
                    Host host(70, 90);
                    if (withMask) host.SetMask(std::vector<uint8_t>(70 * 90, 200));
                    host.Play(Style(40, 6, style));
                    ASSERT_EQ(host.CreateRecord(), resultBadSelector);
                    SupportFailAllocation(failing);
                    EXPECT_EQ(host.Run(), resultOutOfMemory) << "allocation " << failing;
                    // Disarms a failure that was not reached, so it cannot strike the second run
                    // or a later test.
                    SupportFailAllocation(0);
                    EXPECT_EQ(host.Globals()->threadPool, nullptr);
                    EXPECT_EQ(host.Globals()->sourceMap, nullptr);
                    EXPECT_EQ(host.Globals()->sinTable, nullptr);
                    // The host can run again once memory is back.
                    host.result = host.source;
                    EXPECT_EQ(host.Run(), resultOK) << "allocation " << failing;
                }
                // Checked after the host is gone, so the record and the block must have been
                // released as well as the run's own memory.
                EXPECT_EQ(SupportLiveBlocks(), before) << "allocation " << failing;
            }
        }
    }
}

// A parameter block damaged outside the module (any int16 in each field) gives
// some picture or a clear code, never undefined arithmetic or a crash.
TEST(RunFailures, ADamagedParameterBlockDoesNotCrash) {
    // The values sit at the edges: -101 and 21 lie just outside the amount and ridges ranges, 0
    // just below the smallest ridges, and -16385 and 16384 are the first whose double no longer
    // fits in an int16.
    const int16_t kValues[] = {-32768, -16385, -101, -1, 0, 21, 16384, 32767};
    for (int field = 0; field < 3; ++field) {
        for (int16_t value : kValues) {
            Host host(40, 70);
            // Run calls Prepare again, and that call keeps an existing block, so the damaged
            // values written below reach the filter.
            ASSERT_EQ(host.Call(selectorPrepare), resultOK);  // creates the block
            ParamHandle damaged{50, 4, styleAroundCenter, {}};
            if (field == 0) damaged.Amount = value;
            else if (field == 1) damaged.Ridges = value;
            else damaged.Type = WaveStyle(value);
            *host.Params() = damaged;
            // Amount and ridges outside their ranges still give a picture. A type other than 0, 1
            // or 2 names no style and is reported as out of memory; of the values tried, only 0 is
            // a valid type.
            const bool typeDamaged = field == 2 && (value < 0 || value > 2);
            EXPECT_EQ(host.Run(), typeDamaged ? resultOutOfMemory : resultOK)
                << "field " << field << " value " << value;
        }
    }
}

TEST(RunFailures, AnOutputRequestLargerThanATileIsRefused) {
    Host host(300, 600);
    ASSERT_EQ(host.Call(selectorPrepare), resultOK);
    ASSERT_EQ(host.Call(selectorStart), resultOK);
    // The host asks for 300 x 600 at once where Start requested a 256 x 256 tile. Continue has to
    // compare the rectangle it is given with the tile size, and refuse before writing a pixel.
    host.block.outputRect = host.block.filterRect;  // more than the source map holds
    host.Deliver();
    EXPECT_EQ(host.Call(selectorContinue), resultOutOfMemory);
    EXPECT_EQ(host.result, host.source);
    EXPECT_EQ(host.Call(selectorFinish), resultOK);
}

// --- What the filtered image shows ------------------------------------------------

uint8_t At(const Host& host, const std::vector<uint8_t>& image, int row, int col, int plane = 0) {
    // Planes are interleaved, row by row. In an image 121 wide with 3 planes, row 40, column 60
    // starts at (40 * 121 + 60) * 3 = 14700. The cast comes first so that the product is computed
    // in size_t.
    return image[(size_t(row) * host.cols + col) * host.planes + plane];
}

TEST(FilteredImage, AmountZeroOnASquareChangesNothing) {
    for (uint32_t style : {valueAroundCenter, valueOutFromCenter, valuePondRipples}) {
        // The host's default answer of 2 stays in place, so this also requires interpolation at an
        // unmoved position to return the exact pixel.
        Host host(64, 64);
        host.Play(Style(0, 5, style));
        ASSERT_EQ(host.Run(), resultOK);
        EXPECT_EQ(host.result, host.source);
    }
}

TEST(FilteredImage, TheCentreAndTheCornersStay) {
    for (uint32_t style : {valueAroundCenter, valueOutFromCenter, valuePondRipples}) {
        // Odd sides give the image a true middle pixel, row 40 and column 60, which a rotation or
        // ripple about the centre leaves where it is.
        Host host(81, 121);
        host.SetIntp(1);  // nearest: a pixel that does not move keeps its exact value
        host.Play(Style(80, 4, style));
        ASSERT_EQ(host.Run(), resultOK);
        for (int p = 0; p < 3; ++p) {
            EXPECT_EQ(At(host, host.result, 40, 60, p), At(host, host.source, 40, 60, p));
            EXPECT_EQ(At(host, host.result, 0, 0, p), At(host, host.source, 0, 0, p));
            EXPECT_EQ(At(host, host.result, 80, 120, p), At(host, host.source, 80, 120, p));
            EXPECT_EQ(At(host, host.result, 0, 120, p), At(host, host.source, 0, 120, p));
        }
        // Without this, a filter that did nothing would pass all the checks above.
        EXPECT_NE(host.result, host.source);
    }
}

TEST(FilteredImage, APositiveAmountTurnsTheContentClockwise) {
    // A white ray from the centre straight up on black: turned clockwise on screen
    // it leans to the right.
    Host host(101, 101, 1);
    // The constructor's pattern is replaced, so result has to be copied again; it would otherwise
    // still hold the old picture.
    std::fill(host.source.begin(), host.source.end(), 0);
    for (int row = 5; row < 50; ++row) host.source[size_t(row) * 101 + 50] = 255;
    host.result = host.source;
    host.SetIntp(1);
    host.Play(Style(60, 1, valueAroundCenter));
    ASSERT_EQ(host.Run(), resultOK);
    int right = 0, left = 0;
    for (int row = 5; row < 50; ++row)
        for (int col = 0; col < 101; ++col) {
            // Nearest sampling only moves existing values, so pixels are 0 or 255 and 128
            // separates them cleanly. Only rows above the centre, row 50, are scanned, where a
            // clockwise turn moves the ray to the right.
            if (host.result[size_t(row) * 101 + col] < 128) continue;
            if (col > 50) ++right;
            if (col < 50) ++left;
        }
    EXPECT_GT(right, 10);
    EXPECT_EQ(left, 0);
}

TEST(FilteredImage, AnUnselectedPixelStaysAndTheSelectionWeightsTheEffect) {
    Host host(60, 60);
    std::vector<uint8_t> mask(60 * 60, 0);
    // The left half is unselected (0) and the right half fully selected (255), so each half tests
    // one side of the weighting.
    for (int row = 0; row < 60; ++row)
        for (int col = 30; col < 60; ++col) mask[size_t(row) * 60 + col] = 255;
    host.SetMask(mask);
    host.SetIntp(1);
    host.Play(Style(90, 3, valueOutFromCenter));
    ASSERT_EQ(host.Run(), resultOK);
    bool changedRight = false;
    for (int row = 0; row < 60; ++row)
        for (int col = 0; col < 60; ++col)
            for (int p = 0; p < 3; ++p) {
                // ASSERT ends the test at the first wrong pixel instead of reporting up to 5400 of
                // them. On the right, one changed value is enough, since some pixels may keep
                // their value by chance.
                if (col < 30) ASSERT_EQ(At(host, host.result, row, col, p), At(host, host.source, row, col, p));
                else changedRight |= At(host, host.result, row, col, p) != At(host, host.source, row, col, p);
            }
    EXPECT_TRUE(changedRight);
}

TEST(FilteredImage, RecordThenPlayReproducesTheRun) {
    Host first(90, 70);
    first.Play(Style(-45, 9, valuePondRipples));
    ASSERT_EQ(first.Run(), resultOK);
    // Finish filled this list during the first run, with the style stored as its code, so the
    // items can be played back as they are.
    const std::vector<ScriptItem> recorded = first.record.recorded;

    // The image pattern is deterministic, so two hosts of the same size start from equal pictures
    // and their results can be compared.
    Host second(90, 70);
    second.Play(recorded);
    ASSERT_EQ(second.Run(), resultOK);
    EXPECT_EQ(second.result, first.result);
    EXPECT_NE(second.result, second.source);
}

}  // namespace

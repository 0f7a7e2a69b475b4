// The preview's geometry: zoom limits, the view's placement in the image, the
// proxy size it gives, the memory reservation, and the buffers with every one of
// their allocation failures.
#include <string>

#include "tests/preview/preview_fixture.h"

namespace {

// One placement: the view's centre and size in, the rectangle out. Mind the orders: x is a column
// and y a row, while ImageRect lists top, left, bottom, right.
struct ViewCase {
    const char* name;
    int16_t rows, cols;
    int32_t zoomOut;
    // The centre, then the size, in image pixels. Half the size, rounded down, goes before the
    // centre: height 5 around row 10 starts at 10 - 2 = 8 and ends at 13.
    int32_t x, y, width, height;
    ImageRect expected;
};

// At an edge the view slides and keeps its size: 100 columns around column 290 would be 240 to
// 340, so in 300 columns they become 200 to 300. At a reduction the size drops to a multiple of
// zoomOut: 100 columns at 3 become 33 x 3 = 99, starting at 200 - 50 = 150 as before and ending at
// 249. An image of 41 x 61 at 2 likewise gives up its last row and column.
const ViewCase kViews[] = {
    {"centred inside the image", 200, 300, 1, 150, 100, 100, 100, {50, 100, 150, 200}},
    {"near the right edge the left edge moves", 200, 300, 1, 290, 100, 100, 100, {50, 200, 150, 300}},
    {"near the left edge the right edge moves", 200, 300, 1, 10, 100, 100, 100, {50, 0, 150, 100}},
    {"near the bottom the top moves", 200, 300, 1, 150, 195, 100, 100, {100, 100, 200, 200}},
    {"near the top the bottom moves", 200, 300, 1, 150, 3, 100, 100, {0, 100, 100, 200}},
    {"an odd height keeps all its rows", 200, 300, 1, 150, 10, 100, 5, {8, 100, 13, 200}},
    {"an odd width keeps all its columns", 200, 300, 1, 150, 100, 7, 100, {50, 147, 150, 154}},
    {"a reduction of 3 narrows 100 columns to 99", 400, 400, 3, 200, 200, 100, 100, {150, 150, 249, 249}},
    {"an image smaller than the view is all of it", 40, 60, 1, 30, 20, 98, 98, {0, 0, 40, 60}},
    {"a small image at a reduction keeps whole blocks", 41, 61, 2, 30, 20, 196, 196, {0, 0, 40, 60}},
};

TEST_F(PreviewTest, PlaceViewRectShiftsAtTheEdgesAndShrinksOnlyToTheImage) {
    for (const ViewCase& c : kViews) {
        SCOPED_TRACE(c.name);
        SetImage(c.rows, c.cols);
        previewState.zoomOut = c.zoomOut;
        // No expected rectangle has a negative side, so a side that PlaceViewRect leaves unwritten
        // shows up as -1.
        ImageRect rect{-1, -1, -1, -1};
        PlaceViewRect(c.x, c.y, c.width, c.height, &rect);
        EXPECT_EQ(rect, c.expected);
    }
}

// The expected limit is one more than the number of times the area fits into the image, in whole
// numbers, taken on the side where it fits more often.
struct LimitCase {
    const char* name;
    int16_t rows, cols, areaWidth, areaHeight;
    int32_t maxZoomOut;
};

// In the case of the longer relative side, 1000 rows hold 50 exactly 20 times and 300 columns hold
// 100 only 3 times, so the limit is 20 + 1 = 21. An area of 0 is counted as 1, which avoids a
// division by zero and gives 30 / 1 + 1 = 31.
const LimitCase kLimits[] = {
    {"smaller than the area both ways", 50, 60, 98, 98, 1},
    {"exactly the area", 98, 98, 98, 98, 2},
    {"twice the area's height, no wider", 196, 98, 98, 98, 3},
    {"exactly four times as wide", 98, 392, 98, 98, 5},
    {"the longer relative side decides", 1000, 300, 100, 50, 21},
    {"a degenerate area counts as one pixel", 30, 20, 0, 0, 31},
};

TEST_F(PreviewTest, ZoomLimitsFollowHowOftenTheAreaFitsIntoTheImage) {
    for (const LimitCase& c : kLimits) {
        SCOPED_TRACE(c.name);
        SetImage(c.rows, c.cols);
        SetArea(c.areaWidth, c.areaHeight);
        SetZoomLimits();
        EXPECT_EQ(previewState.maxZoomOut, c.maxZoomOut);
        // The limit for zooming in stays the same whatever the image and area; the margin of the
        // preview buffers is built on the same 16.
        EXPECT_EQ(previewState.maxZoomIn, 16);
    }
}

// The view's size is divided by zoomOut for a reduced proxy and multiplied by zoomIn for a
// magnified one; a row takes width times planes bytes, with no padding.
struct ProxySizeCase {
    const char* name;
    int16_t mode, planes;
    ProxyMode proxyMode;
    int32_t zoomIn, zoomOut;
    ImageRect view;
    int16_t width, height, rowBytes;
};

// For 33% CMYK the view is 93 x 93 pixels, so the proxy is 93 / 3 = 31 each way and a row has 31 x
// 4 = 124 bytes. At 1600%, 7 pixels become 7 x 16 = 112, more than an area of 98 would show.
const ProxySizeCase kProxySizes[] = {
    {"100% RGB", 3, 3, ProxyMode::Reduced, 1, 1, {10, 20, 110, 220}, 200, 100, 600},
    {"50% gray", 1, 1, ProxyMode::Reduced, 1, 2, {0, 0, 100, 200}, 100, 50, 100},
    {"33% CMYK", 4, 4, ProxyMode::Reduced, 1, 3, {3, 6, 96, 99}, 31, 31, 124},
    {"400% RGB", 3, 3, ProxyMode::Magnified, 4, 1, {5, 5, 30, 30}, 100, 100, 300},
    {"1600% gray beyond the area", 1, 1, ProxyMode::Magnified, 16, 1, {0, 0, 7, 7}, 112, 112, 112},
};

TEST_F(PreviewTest, ProxySizeFollowsTheViewAndKeepsThePreviousStride) {
    for (const ProxySizeCase& c : kProxySizes) {
        SCOPED_TRACE(c.name);
        SetImage(500, 500, c.mode, c.planes);
        previewState.zoomIn = c.zoomIn;
        previewState.zoomOut = c.zoomOut;
        previewState.viewRect = c.view;
        // A stride that no case produces, so that finding it in prevRowBytes proves the old value
        // was saved before the new one replaced it.
        previewState.proxyRowBytes = 77;
        SetProxySize(c.proxyMode);
        EXPECT_EQ(previewState.proxyWidth, c.width);
        EXPECT_EQ(previewState.proxyHeight, c.height);
        EXPECT_EQ(previewState.proxyRowBytes, c.rowBytes);
        EXPECT_EQ(previewState.prevRowBytes, 77);
    }
}

// The view takes its size from the area and its centre from the filter rectangle, and the proxy
// and the shown values follow in the same call.
TEST_F(PreviewTest, FirstViewIsCentredOnTheFilterRectangleAt100Percent) {
    SetImage(1000, 1000);
    block.filterRect = HostRect{100, 200, 301, 401};
    SetArea(98, 90);
    previewState.needsSetup = true;
    PlaceFirstView();
    // Centre (300, 200): 98 columns and 90 rows around it.
    EXPECT_EQ(previewState.viewRect, (ImageRect{155, 251, 245, 349}));
    EXPECT_EQ(previewState.proxyWidth, 98);
    EXPECT_EQ(previewState.proxyHeight, 90);
    EXPECT_EQ(previewState.shownWidth, 98);
    EXPECT_EQ(previewState.shownHeight, 90);
    EXPECT_EQ(previewState.shownZoomIn, 1);
    // 1000 rows hold the 90 of the area 11 times, more often than 1000 columns hold 98, so the
    // limit is 11 + 1.
    EXPECT_EQ(previewState.maxZoomOut, 12);
    EXPECT_FALSE(previewState.needsSetup);
}

// Here the area is larger than the image both ways, so the view stops at the image's edges and the
// proxy is smaller than the area: 30 wide and 40 high.
TEST_F(PreviewTest, FirstViewOfASmallImageIsAllOfIt) {
    SetImage(40, 30);
    SetArea(98, 98);
    PlaceFirstView();
    EXPECT_EQ(previewState.maxZoomOut, 1);
    EXPECT_EQ(previewState.viewRect, (ImageRect{0, 0, 40, 30}));
    EXPECT_EQ(previewState.proxyWidth, 30);
    EXPECT_EQ(previewState.proxyHeight, 40);
}

TEST_F(PreviewTest, BuffersAreSizedForTheAreaAndTheMagnificationMargin) {
    SetImage(300, 300, 3, 3);
    SetExtras(1, 2, 1);
    SetArea(98, 90);
    ASSERT_TRUE(AllocatePreviewBuffers());
    // A magnified proxy consists of whole blocks up to 16 pixels wide and can run past the area by
    // part of a block. At 16 times, 7 columns need 112 pixels where the area has 98; the 114
    // allocated hold them.
    EXPECT_EQ(previewState.bufferRowBytes, (98 + 16) * 3);
    EXPECT_EQ(previewState.bufferBytes, (90 + 16) * (98 + 16) * 3);
    // Transparency and masks have one byte per pixel, so their planes need 106 x 114 = 12084
    // bytes, a third of the RGB buffer.
    EXPECT_EQ(previewState.planeBytes, (90 + 16) * (98 + 16));
    for (uint8_t* buffer : {previewState.proxyImage, previewState.spareImage,
                            previewState.proxyTransparency, previewState.spareTransparency,
                            previewState.proxyLayerMasks[0], previewState.proxyLayerMasks[1],
                            previewState.spareLayerMasks[1], previewState.proxyInvertedMasks[0],
                            previewState.spareInvertedMasks[0]})
        ASSERT_NE(buffer, nullptr);
    // Every byte of every buffer is writable.
    previewState.proxyImage[previewState.bufferBytes - 1] = 1;
    previewState.proxyLayerMasks[1][previewState.planeBytes - 1] = 1;
    // Freeing must also reset the pointers to null, as the second call below relies on that to
    // find nothing left to free.
    FreePreviewBuffers();
    EXPECT_EQ(previewState.proxyImage, nullptr);
    EXPECT_EQ(previewState.proxyLayerMasks, nullptr);
    FreePreviewBuffers();  // a second time frees nothing twice
}

// The flags a failed allocation may clear, by name.
struct Flags {
    // Everything starts as true, so an expected set names only what a failure takes away.
    bool previewOn = true, setupOK = true, transparency = true, layerMasks = true, inverted = true;
    bool spareImage = true, spareTransparency = true, spareLayerMasks = true, spareInverted = true;
};

// The values are matched to the fields of Flags by position. All are bool, so a changed order
// would still compile and compare the wrong flags.
Flags ReadFlags() {
    const PreviewState& p = previewState;
    return Flags{bool(p.previewOn), bool(p.setupOK), bool(p.transparencyOK), bool(p.layerMasksOK),
                 bool(p.invertedMasksOK), bool(p.spareImageOK), bool(p.spareTransparencyOK),
                 bool(p.spareLayerMasksOK), bool(p.spareInvertedMasksOK)};
}

struct FailureCase {
    const char* name;
    int32_t failing;  // the allocation that fails, counted from the main buffer
    Flags expected;
};

Flags Cleared(bool Flags::*flag) {
    Flags f;
    f.*flag = false;
    return f;
}

// Without the main buffer there is nothing to draw into, so this failure alone costs the whole
// preview; the others give up one feature and leave previewOn and setupOK set.
Flags MainBufferLost() {
    Flags f;
    f.previewOn = f.setupOK = false;
    return f;
}

// The allocations in order with one transparency plane, two layer masks and two
// inverted masks: main, spare, transparency, spare transparency, then each array
// and its planes.
const FailureCase kFailures[] = {
    {"main buffer", 1, MainBufferLost()},
    {"spare buffer", 2, Cleared(&Flags::spareImage)},
    {"transparency plane", 3, Cleared(&Flags::transparency)},
    {"spare transparency plane", 4, Cleared(&Flags::spareTransparency)},
    {"layer-mask array", 5, Cleared(&Flags::layerMasks)},
    {"first layer mask", 6, Cleared(&Flags::layerMasks)},
    {"second layer mask, halfway", 7, Cleared(&Flags::layerMasks)},
    {"spare layer-mask array", 8, Cleared(&Flags::spareLayerMasks)},
    {"second spare layer mask", 10, Cleared(&Flags::spareLayerMasks)},
    {"inverted-mask array", 11, Cleared(&Flags::inverted)},
    {"second inverted mask, halfway", 13, Cleared(&Flags::inverted)},
    {"spare inverted-mask array", 14, Cleared(&Flags::spareInverted)},
    {"last spare inverted mask", 16, Cleared(&Flags::spareInverted)},
    {"none: one more than there are", 17, Flags()},
};

TEST_F(PreviewTest, EachFailedAllocationClearsOnlyItsOwnFlagAndLeaksNothing) {
    // Each case clears flags, so each starts again from this copy. Writing it back also overwrites
    // the buffer pointers, which loses nothing because the previous case has freed its buffers by
    // then.
    const PreviewState loaded = previewState;
    for (const FailureCase& c : kFailures) {
        SCOPED_TRACE(c.name);
        previewState = loaded;
        previewState.setupOK = true;  // as the dialog's layout leaves it
        SetImage(300, 300, 3, 3);
        SetExtras(1, 2, 2);
        SetArea(50, 40);
        const int32_t live = SupportLiveBlocks();
        SupportFailAllocation(c.failing);
        const bool main = AllocatePreviewBuffers();
        // Disarmed at once, so that no later allocation is hit. The last case needs this most: it
        // arms the 17th allocation, but only 16 are made.
        SupportFailAllocation(0);
        EXPECT_EQ(main, c.failing != 1);
        const Flags f = ReadFlags(), e = c.expected;
        EXPECT_EQ(f.previewOn, e.previewOn);
        EXPECT_EQ(f.setupOK, e.setupOK);
        EXPECT_EQ(f.transparency, e.transparency);
        EXPECT_EQ(f.layerMasks, e.layerMasks);
        EXPECT_EQ(f.inverted, e.inverted);
        EXPECT_EQ(f.spareImage, e.spareImage);
        EXPECT_EQ(f.spareTransparency, e.spareTransparency);
        EXPECT_EQ(f.spareLayerMasks, e.spareLayerMasks);
        EXPECT_EQ(f.spareInverted, e.spareInverted);
        // Allocation 5 is the array, 6 its first plane and 7 its second. The array therefore stays
        // non-null although layerMasksOK is false: the flag, not the pointer, tells whether the
        // masks can be used. The slot of the failed plane must be null for the cleanup to pass
        // over it.
        if (c.failing == 7) {
            // The planes allocated before the failure stay for FreePreviewBuffers.
            ASSERT_NE(previewState.proxyLayerMasks, nullptr);
            EXPECT_NE(previewState.proxyLayerMasks[0], nullptr);
            EXPECT_EQ(previewState.proxyLayerMasks[1], nullptr);
        }
        FreePreviewBuffers();
        EXPECT_EQ(SupportLiveBlocks(), live);
    }
}

// Two allocations are the main and the spare buffer; four add the transparency plane and its
// spare.
struct ExtrasCase {
    const char* name;
    bool hostHandlesExtras;
    int16_t colorPlanes, transparency;
    int32_t allocations;
};

// The first case meets all three conditions: the host leaves the extras to the module, there are
// colour planes, and there is an extra plane. Each other case breaks one of them.
const ExtrasCase kExtras[] = {
    {"the module carries the transparency", false, 3, 1, 4},
    {"the host handles the extras", true, 3, 1, 2},
    {"no colour planes announced", false, 0, 1, 2},
    {"no extra planes", false, 3, 0, 2},
};

TEST_F(PreviewTest, PlanesAreAllocatedOnlyWhenTheLayerExtrasAreInPlay) {
    for (const ExtrasCase& c : kExtras) {
        SCOPED_TRACE(c.name);
        SetImage(300, 300, 3, 3);
        SetExtras(c.transparency, 0, 0);
        block.hostHandlesExtras = c.hostHandlesExtras;
        block.inputColorPlanes = c.colorPlanes;
        SetArea(50, 40);
        const int32_t before = SupportAllocationCount();
        ASSERT_TRUE(AllocatePreviewBuffers());
        EXPECT_EQ(SupportAllocationCount() - before, c.allocations);
        EXPECT_EQ(previewState.proxyTransparency != nullptr, c.allocations == 4);
        FreePreviewBuffers();
    }
}

// The first pass has pixels of 0 planes, the second an area 0 wide. The second needs a check of
// its own: with the margin, the size would still come to (40 + 16) x (0 + 16) x 3 = 2688 bytes.
TEST_F(PreviewTest, AnAreaOrPixelOfNoSizeTurnsThePreviewOffWithoutAllocating) {
    for (int16_t planes : {int16_t(0), int16_t(3)}) {
        SetImage(300, 300, 3, 3);
        previewState.displayPlanes = planes;
        SetArea(planes ? 0 : 50, 40);
        const int32_t before = SupportAllocationCount();
        EXPECT_FALSE(AllocatePreviewBuffers());
        EXPECT_EQ(SupportAllocationCount(), before);
        EXPECT_FALSE(previewState.previewOn);
        EXPECT_FALSE(previewState.setupOK);
    }
}

// The limit and the request are the host block's values before the call; expectedRequest is the
// request afterwards, with whatever part of the estimate was added.
struct ReserveCase {
    const char* name;
    bool displayProc, advanceState;
    int32_t limit, request;
    int16_t transparency;
    int32_t expectedRequest;
    bool previewOn, outOfMemory;
    int16_t result;
};

int16_t NoAdvance() { return 0; }
int16_t NoDisplay(const PixelMap*, const PixelMapRect*, int32_t, int32_t, void*) { return 0; }

// RGB: an estimate of 14450 x 3 + 100000 = 143350 bytes; one transparency plane
// adds 80000.
const ReserveCase kReserves[] = {
    {"plenty of memory", true, true, 10000000, 1000, 0, 144350, true, false, 0},
    {"no displayProc", false, true, 10000000, 1000, 0, 144350, false, false, 0},
    {"no advanceStateProc", true, false, 10000000, 1000, 0, 144350, false, false, 0},
    {"just at 90%", true, true, 1000000, 756650, 0, 900000, true, false, 0},
    {"one byte above 90%", true, true, 1000000, 756651, 0, 900001, false, true, 0},
    {"with extras, half the estimate fits", true, true, 1000000, 700000, 1, 811675, true, false, 0},
    {"with extras, not even half fits", true, true, 1000000, 850000, 1, 961675, false, true, 0},
    {"the run alone is over the limit", true, true, 1000, 1001, 0, 1001, true, false, -108},
};

// The sum may reach 90% of the limit: 756650 + 143350 = 900000 of 1000000 still passes. With a
// transparency plane the estimate is 223350; if that is too much, half is tried, 700000 + 111675 =
// 811675. The estimate stays in the request even when the preview is turned off. Only a run that
// is over the limit by itself leaves the request alone and sets an error.
TEST_F(PreviewTest, ReservationAddsTheEstimateOrTurnsThePreviewOff) {
    const PreviewState loaded = previewState;
    for (const ReserveCase& c : kReserves) {
        SCOPED_TRACE(c.name);
        previewState = loaded;
        SetImage(300, 300, 3, 3);
        SetExtras(c.transparency, 0, 0);
        block.displayProc = c.displayProc ? NoDisplay : nullptr;
        block.advanceStateProc = c.advanceState ? NoAdvance : nullptr;
        block.memoryLimit = c.limit;
        block.memoryRequest = c.request;
        // The result code lives outside previewState, so restoring the copy does not reset it.
        globals->resultCode = 0;
        ReservePreviewMemory();
        EXPECT_EQ(block.memoryRequest, c.expectedRequest);
        EXPECT_EQ(bool(previewState.previewOn), c.previewOn);
        EXPECT_EQ(bool(previewState.outOfMemory), c.outOfMemory);
        EXPECT_EQ(globals->resultCode, c.result);
    }
}

}  // namespace

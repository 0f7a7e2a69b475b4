// Fetching the unfiltered proxy: what the preview asks the host for, what reaches
// each proxy buffer at a reduction and at a magnification, and what each answer of
// the host makes of the preview.
#include "tests/common/host_rect.h"
#include "tests/preview/preview_fixture.h"

namespace {

struct ReduceCase {
    const char* name;
    ImageRect rect;
    int32_t z;
    HostRect expected;
};

const ReduceCase kReductions[] = {
    {"100% is the rectangle itself", {5, 7, 105, 99}, 1, {5, 7, 105, 99}},
    {"near edges down, far edges up", {5, 3, 105, 101}, 2, {2, 1, 53, 51}},
    {"a filter rectangle from the origin", {0, 0, 101, 101}, 2, {0, 0, 51, 51}},
    {"whole blocks stay whole", {6, 9, 96, 99}, 3, {2, 3, 32, 33}},
};

TEST_F(PreviewTest, ReducedRectanglesTakeTheFloorOfNearAndTheCeilingOfFarEdges) {
    for (const ReduceCase& c : kReductions) {
        SCOPED_TRACE(c.name);
        const HostRect r = ReduceRect(c.rect, c.z);
        EXPECT_EQ(r.top, c.expected.top);
        EXPECT_EQ(r.left, c.expected.left);
        EXPECT_EQ(r.bottom, c.expected.bottom);
        EXPECT_EQ(r.right, c.expected.right);
    }
}

// An RGB image with one transparency plane, one layer mask and one inverted mask,
// which the module carries, and buffers for a 60 x 60 area.
class ProxyTest : public PreviewTest {
protected:
    void SetUpLayeredImage(int16_t rows, int16_t cols) {
        SetImage(rows, cols, 3, 3);
        SetExtras(1, 1, 1);
        fakeHost.Fill(rows, cols, 6, 11);
        SetArea(60, 60);
        previewState.setupOK = true;
        ASSERT_TRUE(AllocatePreviewBuffers());
    }
    // Plane k (0 to 5) of proxy pixel (row, col).
    uint8_t ProxyByte(int32_t row, int32_t col, int32_t k) const {
        const PreviewState& p = previewState;
        const int32_t at = row * p.proxyWidth + col;
        switch (k) {
        case 3: return p.proxyTransparency[at];
        case 4: return p.proxyLayerMasks[0][at];
        case 5: return p.proxyInvertedMasks[0][at];
        default: return p.proxyImage[at * p.displayPlanes + k];
        }
    }
};

TEST_F(ProxyTest, AReducedViewTakesEveryPlaneOfTheHostsSampledPixels) {
    SetUpLayeredImage(200, 200);
    previewState.zoomOut = 2;
    previewState.viewRect = ImageRect{5, 10, 105, 110};
    SetProxySize(ProxyMode::Reduced);
    ASSERT_EQ(FetchReducedProxy(), kPreviewDone);
    EXPECT_EQ(block.inputRect.top, 2);
    EXPECT_EQ(block.inputRect.bottom, 53);
    EXPECT_EQ(block.inputRate, 2 * kFixedOne);
    EXPECT_EQ(block.outputRect.top, block.outputRect.bottom);  // no output asked for
    EXPECT_EQ(block.inputLastPlane, 5);  // colour, transparency and both masks
    EXPECT_EQ(block.inputStride, (55 - 5) * 6);
    EXPECT_EQ(block.inputOption, -2);
    EXPECT_EQ(block.maskOption, -2);
    ASSERT_EQ(previewState.proxyHeight, 50);
    // 50 proxy rows from the first 50 delivered rows: sampled row 2 + r is image row 4 + 2r.
    for (int32_t r : {0, 1, 27, 49})
        for (int32_t c : {0, 3, 49})
            for (int32_t k = 0; k < 6; ++k)
                ASSERT_EQ(ProxyByte(r, c, k), fakeHost.At(4 + 2 * r, 10 + 2 * c, k))
                    << "row " << r << " col " << c << " plane " << k;
}

TEST_F(ProxyTest, TheSelectionIsAskedForAtTheSamplingOfEachBuild) {
    SetUpLayeredImage(200, 200);
    block.hasMask = true;
    block.filterRect = HostRect{10, 20, 190, 180};
    fakeHost.selection.assign(200 * 200, 128);
    // The mask rectangle a view at 100% left: at a sampling of 3 it would lie
    // outside the sampled selection, and a host refuses it.
    block.maskRect = block.filterRect;
    block.maskRate = kFixedOne;
    previewState.zoomOut = 3;
    PlaceViewRect(100, 100, 180, 180, &previewState.viewRect);
    SetProxySize(ProxyMode::Reduced);
    ASSERT_EQ(FetchReducedProxy(), kPreviewDone);
    EXPECT_EQ(block.maskRate, 3 * kFixedOne);
    EXPECT_EQ(block.maskRect, (HostRect{3, 6, 64, 60}));
    // Back to full resolution for a magnified view.
    previewState.zoomOut = 1;
    previewState.zoomIn = 2;
    previewState.viewRect = ImageRect{50, 50, 80, 80};
    SetProxySize(ProxyMode::Magnified);
    ASSERT_EQ(FetchMagnifiedProxy(), kPreviewDone);
    EXPECT_EQ(block.maskRate, kFixedOne);
    EXPECT_EQ(block.maskRect, block.filterRect);
}

TEST_F(ProxyTest, ALostTransparencyPlaneIsSkippedWithoutShiftingTheOtherPlanes) {
    SetUpLayeredImage(100, 100);
    previewState.transparencyOK = false;
    previewState.viewRect = ImageRect{0, 0, 60, 60};
    SetProxySize(ProxyMode::Reduced);
    std::fill_n(previewState.proxyTransparency, previewState.planeBytes, uint8_t(0xEE));
    ASSERT_EQ(FetchReducedProxy(), kPreviewDone);
    EXPECT_EQ(previewState.proxyTransparency[0], 0xEE);
    EXPECT_EQ(previewState.proxyTransparency[59 * 60 + 59], 0xEE);
    for (int32_t k : {0, 1, 2, 4, 5}) EXPECT_EQ(ProxyByte(59, 59, k), fakeHost.At(59, 59, k)) << k;
}

TEST_F(ProxyTest, WithoutLayerExtrasOnlyTheColourPlanesAreAskedFor) {
    SetImage(100, 100, 3, 3);
    SetExtras(1, 1, 0);
    block.hostHandlesExtras = true;
    fakeHost.Fill(100, 100, 5, 3);
    SetArea(60, 60);
    ASSERT_TRUE(AllocatePreviewBuffers());
    previewState.viewRect = ImageRect{10, 10, 70, 70};
    SetProxySize(ProxyMode::Reduced);
    ASSERT_EQ(FetchReducedProxy(), kPreviewDone);
    EXPECT_EQ(block.inputLastPlane, 2);
    EXPECT_EQ(block.outputLastPlane, 2);
    EXPECT_EQ(previewState.proxyImage[(59 * 60 + 59) * 3 + 2], fakeHost.At(69, 69, 2));
}

TEST_F(ProxyTest, AMagnifiedViewRepeatsEachImagePixelInABlockOfEveryPlane) {
    SetUpLayeredImage(100, 100);
    previewState.zoomIn = 3;
    previewState.viewRect = ImageRect{20, 30, 41, 51};  // 21 x 21 image pixels: 63 x 63
    SetProxySize(ProxyMode::Magnified);
    ASSERT_EQ(FetchMagnifiedProxy(), kPreviewDone);
    EXPECT_EQ(fakeHost.calls, 21);  // one request a row
    EXPECT_EQ(block.outputRect.top, block.outputRect.bottom);  // no output asked for
    for (int32_t py : {0, 1, 2, 3, 31, 62})
        for (int32_t px : {0, 2, 3, 40, 62})
            for (int32_t k = 0; k < 6; ++k)
                ASSERT_EQ(ProxyByte(py, px, k), fakeHost.At(20 + py / 3, 30 + px / 3, k))
                    << "proxy row " << py << " col " << px << " plane " << k;
}

TEST_F(ProxyTest, AnEmptyMagnifiedViewIsDoneWithoutAskingTheHost) {
    SetUpLayeredImage(100, 100);
    previewState.zoomIn = 2;
    previewState.viewRect = ImageRect{20, 30, 20, 51};
    SetProxySize(ProxyMode::Magnified);
    EXPECT_EQ(FetchMagnifiedProxy(), kPreviewDone);
    EXPECT_EQ(fakeHost.calls, 0);
}

TEST(ScaleRows, ReplicateColourTransparencyAndMaskIntoZoomRows) {
    // Two source pixels of 3 colour bytes, transparency and one mask (nIn 5).
    const uint8_t source[] = {1, 2, 3, 40, 50, 4, 5, 6, 41, 51};
    uint8_t proxy[3 * 18] = {}, alpha[3 * 6] = {}, mask[3 * 6] = {};
    ScaleProxyRow(source, proxy, alpha, 3, 18, 3, 5);
    const uint8_t proxyRow[18] = {1, 2, 3, 1, 2, 3, 1, 2, 3, 4, 5, 6, 4, 5, 6, 4, 5, 6};
    const uint8_t alphaRow[6] = {40, 40, 40, 41, 41, 41};
    for (int r = 0; r < 3; ++r) {
        EXPECT_TRUE(std::equal(proxyRow, proxyRow + 18, proxy + r * 18)) << "row " << r;
        EXPECT_TRUE(std::equal(alphaRow, alphaRow + 6, alpha + r * 6)) << "row " << r;
    }
    // Without a transparency row the colour is unchanged.
    uint8_t again[3 * 18] = {};
    ScaleProxyRow(source, again, nullptr, 3, 18, 3, 5);
    EXPECT_TRUE(std::equal(proxy, proxy + sizeof proxy, again));

    FilterParamBlock block{};
    block.inputTransparencyPlanes = 1;
    FilterGlobals globals{};
    globals.hostBlock = &block;
    currentGlobals = &globals;
    ScaleMaskRow(source, mask, 0, 3, 18, 3, 5);
    currentGlobals = nullptr;
    const uint8_t maskRow[6] = {50, 50, 50, 51, 51, 51};
    for (int r = 0; r < 3; ++r) EXPECT_TRUE(std::equal(maskRow, maskRow + 6, mask + r * 6)) << "row " << r;
}

// Each way of fetching, and the filtered render, against each answer of the host.
struct AnswerCase {
    const char* name;
    int16_t answer;
    int16_t status;
    bool outOfMemory, hostFailed;
};

const AnswerCase kAnswers[] = {
    {"delivered", 0, kPreviewDone, false, false},
    {"the user cancelled", -128, kPreviewInterrupted, false, false},
    {"memory full", -108, kPreviewFailed, true, false},
    {"another failure", -30, kPreviewFailed, false, true},
    {"a positive failure", 7, kPreviewFailed, false, true},
};

struct Operation {
    const char* name;
    int16_t (*run)();
    int32_t zoomIn;
};

const Operation kOperations[] = {
    {"reduced build", FetchReducedProxy, 1},
    {"magnified build", FetchMagnifiedProxy, 2},
    {"reduced render without tables", RenderReducedView, 1},
};

TEST_F(ProxyTest, EachHostAnswerGivesItsStatusAndItsReason) {
    SetUpLayeredImage(100, 100);
    const PreviewState ready = previewState;
    for (const Operation& op : kOperations) {
        for (const AnswerCase& c : kAnswers) {
            SCOPED_TRACE(std::string(op.name) + ": " + c.name);
            previewState.outOfMemory = previewState.hostFailed = false;
            previewState.zoomIn = op.zoomIn;
            previewState.viewRect = ImageRect{0, 0, 30, 30};
            previewState.filterView = previewState.viewRect;
            SetProxySize(op.zoomIn > 1 ? ProxyMode::Magnified : ProxyMode::Reduced);
            fakeHost.answer = c.answer;
            fakeHost.calls = 0;
            EXPECT_EQ(op.run(), c.status);
            // Without tables the engine reports memory short, and the render still
            // shows what was delivered.
            const bool engineRan = op.run == RenderReducedView && c.answer == 0;
            EXPECT_EQ(globals->resultCode, engineRan ? resultOutOfMemory : c.answer);
            EXPECT_EQ(bool(previewState.outOfMemory), c.outOfMemory);
            EXPECT_EQ(bool(previewState.hostFailed), c.hostFailed);
            // A failing magnified build stops at its first row.
            EXPECT_EQ(fakeHost.calls, c.answer == 0 && op.zoomIn > 1 ? 30 : 1);
        }
    }
    previewState.outOfMemory = ready.outOfMemory;
    previewState.hostFailed = ready.hostFailed;
}

}  // namespace

// The magnified render's tile walk against a recording host: which tiles it asks
// for, what lands in the proxy (each image pixel a Z x Z block, blended through
// the selection when the host asks), when it shows the proxy, how it gives way to
// the user, and what it restores in the host's block whatever happens.
#include <algorithm>
#include <cstring>
#include <vector>

#include "tests/preview/preview_fixture.h"

namespace {

inline bool SameRect(const HostRect& a, const HostRect& b) {
    return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

// The host's filtered output of image pixel (x, y), plane k, and its selection.
uint8_t OutputByte(int32_t x, int32_t y, int32_t k) { return uint8_t(x * 5 + y * 11 + k * 40 + 3); }
uint8_t SelectionByte(int32_t x, int32_t y) { return uint8_t((x * 37 + y * 17) & 255); }
constexpr uint8_t kUnfiltered = 0x5A;  // what the proxy holds before the render

// The host of these tests: delivers each output tile (the engine computes
// nothing here, so the proxy gets the host's bytes) and the selection, and
// answers `answer` from call `failAt` on.
struct RecordingHost {
    std::vector<HostRect> outputRects;
    std::vector<uint8_t> output, mask, input;
    int calls = 0;
    int failAt = 0;
    int16_t answer = 0;
    FilterParamBlock* block = nullptr;
};
RecordingHost host;

int16_t Deliver() {
    FilterParamBlock& b = *host.block;
    ++host.calls;
    if (host.failAt && host.calls >= host.failAt) return host.answer;
    host.outputRects.push_back(b.outputRect);
    const HostRect& out = b.outputRect;
    const int32_t planes = b.outputLastPlane - b.outputFirstPlane + 1;
    const int32_t width = out.right - out.left, height = out.bottom - out.top;
    host.output.assign(size_t(width * height * planes), 0);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            for (int32_t k = 0; k < planes; ++k)
                host.output[size_t((y * width + x) * planes + k)] = OutputByte(out.left + x, out.top + y, k);
    b.outputData = host.output.data();
    b.outputStride = width * planes;
    host.input.assign(16, 0);
    b.inputData = host.input.data();
    if (b.hasMask) {
        const HostRect& m = b.maskRect;
        const int32_t mw = m.right - m.left, mh = m.bottom - m.top;
        host.mask.assign(size_t(mw * mh), 0);
        for (int32_t y = 0; y < mh; ++y)
            for (int32_t x = 0; x < mw; ++x) host.mask[size_t(y * mw + x)] = SelectionByte(m.left + x, m.top + y);
        b.maskData = host.mask.data();
        b.maskStride = mw;
    }
    return 0;
}

// The window side: input "arrives" before the n-th look; each show records how
// many tiles the host had delivered.
struct Window {
    int looks = 0;
    int inputAtLook = 0;
    std::vector<int> shownAfterTiles;
};
Window window;

bool Pending(void*) { return window.inputAtLook && ++window.looks >= window.inputAtLook; }
void Show(void*) { window.shownAfterTiles.push_back(int(host.outputRects.size())); }

class MagnifiedRenderTest : public PreviewTest {
protected:
    // An image of rows x cols, all of it filtered, tiles of `tile` rows, the view
    // (top, left, bottom, right) at `zoom`, the proxy of that view filled with
    // kUnfiltered.
    void SetUpRender(int16_t rows, int16_t cols, int32_t tile, ImageRect view, int32_t zoom) {
        host = RecordingHost{};
        host.block = &block;
        window = Window{};
        SetImage(rows, cols);
        block.advanceStateProc = Deliver;
        globals->tileRows = globals->tileCols = tile;
        PreviewState& p = previewState;
        p.zoomIn = zoom;
        p.zoomOut = 1;
        p.viewRect = view;
        SetArea(int16_t((view.right - view.left) * zoom), int16_t((view.bottom - view.top) * zoom));
        ASSERT_TRUE(AllocatePreviewBuffers());
        SetProxySize(ProxyMode::Magnified);
        std::memset(p.proxyImage, kUnfiltered, size_t(p.bufferBytes));
        FilterView();
        block.outputRect = kFinalRunTile;
    }

    void FilterView() {
        PreviewState& p = previewState;
        const HostRect& f = block.filterRect;
        p.filterView = ImageRect{std::max<int32_t>(p.viewRect.top, f.top), std::max<int32_t>(p.viewRect.left, f.left),
                                 std::min<int32_t>(p.viewRect.bottom, f.bottom),
                                 std::min<int32_t>(p.viewRect.right, f.right)};
    }

    int16_t Render() { return RenderMagnifiedTiles(MagnifiedRenderHooks{Pending, Show, nullptr}); }

    // Colour byte k of proxy pixel (px, py).
    uint8_t ProxyByte(int32_t px, int32_t py, int32_t k) const {
        const PreviewState& p = previewState;
        return p.proxyImage[py * p.proxyRowBytes + px * p.displayPlanes + k];
    }

    // Proxy pixels whose image pixel lies in `done` hold `expected(x, y, k)`, all
    // others are untouched. Returns the number of bytes that differ.
    template <typename Expected>
    int CountWrong(const ImageRect& done, Expected expected) const {
        const PreviewState& p = previewState;
        const int32_t z = p.zoomIn;
        int wrong = 0;
        for (int32_t py = 0; py < p.proxyHeight; ++py)
            for (int32_t px = 0; px < p.proxyWidth; ++px) {
                const int32_t x = p.viewRect.left + px / z, y = p.viewRect.top + py / z;
                const bool in = x >= done.left && x < done.right && y >= done.top && y < done.bottom;
                for (int32_t k = 0; k < p.displayPlanes; ++k)
                    wrong += ProxyByte(px, py, k) != (in ? expected(x, y, k) : kUnfiltered);
            }
        return wrong;
    }

    static constexpr HostRect kFinalRunTile{3, 4, 5, 6};  // what the host block held before
};

TEST_F(MagnifiedRenderTest, TwoTilesInOneRowAreShownOnceAfterTheSecond) {
    // A filter rectangle 30 high: tiles of 30; the view 50 wide from column 5.
    SetUpRender(30, 60, 30, ImageRect{0, 5, 30, 55}, 2);
    EXPECT_EQ(Render(), kPreviewDone);
    ASSERT_EQ(host.outputRects.size(), 2u);
    EXPECT_TRUE(SameRect(host.outputRects[0], HostRect{0, 5, 30, 35}));
    EXPECT_TRUE(SameRect(host.outputRects[1], HostRect{0, 35, 30, 55}));
    EXPECT_EQ(window.shownAfterTiles, std::vector<int>{2});
    EXPECT_EQ(CountWrong(previewState.filterView, OutputByte), 0);
    EXPECT_TRUE(SameRect(block.outputRect, kFinalRunTile)) << "outputRect given back";
    EXPECT_EQ(hostTileSize, 30);
    EXPECT_TRUE(SameRect(block.inputRect, block.filterRect));
    EXPECT_EQ(block.inputRate, kFixedOne);
    EXPECT_EQ(block.outputOption, kRequestOption);
}

struct WalkCase {
    const char* name;
    int16_t rows, cols;
    HostRect filterRect;
    int32_t tile, zoom;
    ImageRect view;
    size_t tiles;
    std::vector<int> shows;
};

const WalkCase kWalks[] = {
    {"rows of tiles shown one by one", 100, 100, {0, 0, 100, 100}, 16, 3, {10, 20, 50, 53}, 9, {3, 6, 9}},
    {"a view larger than the filter rectangle", 80, 80, {20, 30, 50, 70}, 30, 2, {10, 10, 60, 70}, 2, {2}},
    {"16 times, a few pixels", 64, 64, {0, 0, 64, 64}, 64, 16, {30, 30, 37, 37}, 1, {1}},
};

TEST_F(MagnifiedRenderTest, TheWalkCoversTheFilteredViewRowOfTilesByRow) {
    for (const WalkCase& c : kWalks) {
        SCOPED_TRACE(c.name);
        SetUpRender(c.rows, c.cols, c.tile, c.view, c.zoom);
        block.filterRect = c.filterRect;
        FilterView();
        EXPECT_EQ(Render(), kPreviewDone);
        EXPECT_EQ(host.outputRects.size(), c.tiles);
        EXPECT_EQ(window.shownAfterTiles, c.shows);
        for (const HostRect& r : host.outputRects) {
            EXPECT_LE(r.bottom - r.top, c.tile);
            EXPECT_LE(r.right - r.left, c.tile);
        }
        EXPECT_EQ(CountWrong(previewState.filterView, OutputByte), 0);
        FreePreviewBuffers();
    }
}

TEST_F(MagnifiedRenderTest, InputStopsTheWalkAfterTheCurrentTileWithoutCopyingIt) {
    // Two rows of two tiles; the user acts while the fourth tile is filtered.
    SetUpRender(40, 40, 20, ImageRect{0, 0, 40, 40}, 2);
    window.inputAtLook = 4;
    EXPECT_EQ(Render(), kPreviewInterrupted);
    EXPECT_EQ(host.outputRects.size(), 4u);
    EXPECT_EQ(window.shownAfterTiles, std::vector<int>{2}) << "only the complete row of tiles";
    EXPECT_TRUE(previewState.renderInterrupted);
    EXPECT_TRUE(previewState.previewDirty);
    EXPECT_TRUE(SameRect(block.outputRect, kFinalRunTile));
    // Three tiles copied, the fourth (rows 20-39, columns 20-39) untouched.
    const PreviewState& p = previewState;
    int wrongDone = 0, touched = 0;
    for (int32_t py = 0; py < p.proxyHeight; ++py)
        for (int32_t px = 0; px < p.proxyWidth; ++px) {
            const int32_t x = px / 2, y = py / 2;
            if (x >= 20 && y >= 20)
                touched += ProxyByte(px, py, 0) != kUnfiltered;
            else
                wrongDone += ProxyByte(px, py, 0) != OutputByte(x, y, 0);
        }
    EXPECT_EQ(wrongDone, 0);
    EXPECT_EQ(touched, 0);
}

struct AnswerCase {
    const char* name;
    int16_t answer;
    int16_t result;
    bool outOfMemory, hostFailed;
};

const AnswerCase kAnswers[] = {
    {"memory full", resultOutOfMemory, kPreviewFailed, true, false},
    {"the user cancelled", resultCancelled, kPreviewInterrupted, false, false},
    {"any other failure", -1, kPreviewFailed, false, true},
    {"a positive code", 7, kPreviewFailed, false, true},
};

TEST_F(MagnifiedRenderTest, AHostRefusalEndsTheWalkWithTheRectanglesGivenBack) {
    for (const AnswerCase& c : kAnswers) {
        SCOPED_TRACE(c.name);
        SetUpRender(40, 40, 20, ImageRect{0, 0, 40, 40}, 2);
        block.hasMask = block.hostBlendsMask = true;
        block.maskRect = HostRect{1, 2, 3, 4};
        previewState.outOfMemory = previewState.hostFailed = false;
        host.failAt = 2;
        host.answer = c.answer;
        EXPECT_EQ(Render(), c.result);
        EXPECT_EQ(globals->resultCode, c.answer);
        EXPECT_EQ(previewState.outOfMemory, c.outOfMemory);
        EXPECT_EQ(previewState.hostFailed, c.hostFailed);
        EXPECT_FALSE(previewState.renderInterrupted);
        EXPECT_TRUE(SameRect(block.outputRect, kFinalRunTile));
        EXPECT_TRUE(SameRect(block.maskRect, (HostRect{1, 2, 3, 4})));
        FreePreviewBuffers();
    }
}

TEST_F(MagnifiedRenderTest, AnEmptyFilteredViewIsDoneWithoutAsking) {
    SetUpRender(40, 40, 20, ImageRect{0, 0, 40, 40}, 2);
    previewState.filterView = ImageRect{0, 0, 0, 0};
    EXPECT_EQ(Render(), kPreviewDone);
    EXPECT_EQ(host.calls, 0);
    EXPECT_TRUE(window.shownAfterTiles.empty());
    EXPECT_TRUE(SameRect(block.outputRect, kFinalRunTile));
}

TEST_F(MagnifiedRenderTest, TheSelectionBlendsWhenTheHostAsksForIt) {
    SetUpRender(30, 40, 16, ImageRect{2, 3, 30, 40}, 3);
    block.hasMask = block.hostBlendsMask = true;
    block.maskRect = HostRect{1, 2, 3, 4};
    EXPECT_EQ(Render(), kPreviewDone);
    auto blended = [](int32_t x, int32_t y, int32_t k) {
        uint8_t d = kUnfiltered;
        const uint8_t s = OutputByte(x, y, k), m = SelectionByte(x, y);
        BlendBytes(&d, &s, &m, 1);
        return d;
    };
    EXPECT_EQ(CountWrong(previewState.filterView, blended), 0);
    EXPECT_TRUE(SameRect(block.maskRect, (HostRect{1, 2, 3, 4})));
}

TEST_F(MagnifiedRenderTest, WithoutHostBlendingTheFilteredPixelsReplaceAndMaskRectStays) {
    SetUpRender(30, 40, 16, ImageRect{0, 0, 30, 40}, 2);
    block.hasMask = true;
    block.hostBlendsMask = false;
    EXPECT_EQ(Render(), kPreviewDone);
    EXPECT_EQ(CountWrong(previewState.filterView, OutputByte), 0);
    EXPECT_TRUE(SameRect(block.maskRect, block.filterRect)) << "maskRect keeps the input rectangle";
}

// Which proxy plane: the transparency, or layer or inverted mask `index`.
enum class Plane { Transparency, Layer, Inverted };
struct KeptPlane {
    Plane plane;
    int32_t index;
    int32_t byte;  // its byte in the host's output pixel
};

struct ExtraPlanesCase {
    const char* name;
    int16_t transparency, layerIn, invertedIn, layerOut, invertedOut;
    int16_t lastPlane;
    std::vector<KeptPlane> planes;
};

// Colour 3, then the extras as the host announces them; each proxy plane from its
// own byte of the output pixel. An output that announces more masks than the
// input has only the planes the proxy holds copied, and the inverted masks stand
// after all the announced layer masks.
const ExtraPlanesCase kExtraPlanes[] = {
    {"transparency, a layer mask and an inverted mask", 1, 1, 1, 1, 1, 5,
     {{Plane::Transparency, 0, 3}, {Plane::Layer, 0, 4}, {Plane::Inverted, 0, 5}}},
    {"two layer masks and an inverted mask, no transparency", 0, 2, 1, 2, 1, 5,
     {{Plane::Layer, 0, 3}, {Plane::Layer, 1, 4}, {Plane::Inverted, 0, 5}}},
    {"more masks announced out than in", 1, 1, 1, 3, 2, 8,
     {{Plane::Transparency, 0, 3}, {Plane::Layer, 0, 4}, {Plane::Inverted, 0, 7}}},
};

TEST_F(MagnifiedRenderTest, TheLayerPlanesAreMagnifiedIntoTheirOwnPlanes) {
    for (const ExtraPlanesCase& c : kExtraPlanes) {
        SCOPED_TRACE(c.name);
        host = RecordingHost{};
        SetImage(20, 20);
        SetExtras(c.transparency, c.layerIn, c.invertedIn);
        block.outputLayerMasks = c.layerOut;
        block.outputInvertedMasks = c.invertedOut;
        SetUpRender(20, 20, 20, ImageRect{0, 0, 20, 20}, 2);
        EXPECT_EQ(Render(), kPreviewDone);
        EXPECT_EQ(block.outputLastPlane, c.lastPlane);
        const PreviewState& p = previewState;
        for (const KeptPlane& k : c.planes) {
            SCOPED_TRACE(k.byte);
            const uint8_t* plane = k.plane == Plane::Transparency ? p.proxyTransparency
                                   : k.plane == Plane::Layer      ? p.proxyLayerMasks[k.index]
                                                                  : p.proxyInvertedMasks[k.index];
            int wrong = 0;
            for (int32_t py = 0; py < p.proxyHeight; ++py)
                for (int32_t px = 0; px < p.proxyWidth; ++px)
                    wrong += plane[py * p.proxyWidth + px] != OutputByte(px / 2, py / 2, k.byte);
            EXPECT_EQ(wrong, 0);
        }
        FreePreviewBuffers();
    }
}

struct PlaneRowCase {
    const char* name;
    std::vector<uint8_t> source;
    std::vector<uint8_t> mask;  // empty: no blending
    int32_t repeat, width, sourceStride;
    std::vector<uint8_t> row;
};

const PlaneRowCase kPlaneRows[] = {
    {"each byte three times", {10, 0, 20, 0, 30, 0}, {}, 3, 9, 2, {10, 10, 10, 20, 20, 20, 30, 30, 30}},
    {"no further than the width", {1, 2, 3, 4}, {}, 2, 4, 1, {1, 1, 2, 2}},
    {"blended through the mask", {250, 100}, {1, 255}, 2, 4, 1, {11, 11, 100, 100}},
};

TEST_F(MagnifiedRenderTest, MagnifyPlaneRowRepeatsEachByteAndItsRow) {
    for (const PlaneRowCase& c : kPlaneRows) {
        SCOPED_TRACE(c.name);
        const int32_t stride = 12;
        std::vector<uint8_t> plane(size_t(stride * c.repeat + 1), 10);
        MagnifyPlaneRow(c.source.data(), plane.data(), c.mask.empty() ? nullptr : c.mask.data(), 1, c.repeat,
                        c.width, c.sourceStride, stride);
        for (int32_t r = 0; r < c.repeat; ++r)
            EXPECT_EQ(std::vector<uint8_t>(plane.begin() + r * stride, plane.begin() + r * stride + c.width), c.row);
        EXPECT_EQ(plane[size_t(c.width)], 10) << "nothing past the width";
        EXPECT_EQ(plane.back(), 10) << "nothing past the last row";
    }
}

struct BlendCase {
    uint8_t dest, source, mask, result;
};

const BlendCase kBlends[] = {
    {200, 100, 128, 150}, {10, 250, 1, 11}, {77, 200, 0, 77}, {77, 200, 255, 200}, {255, 255, 254, 255},
};

TEST(BlendBytesTest, WeighsTheTwoBytesByTheMaskRoundedToNearest) {
    for (const BlendCase& c : kBlends) {
        uint8_t dest[2] = {c.dest, c.dest};
        const uint8_t source[2] = {c.source, c.source};
        BlendBytes(dest, source, &c.mask, 2);
        EXPECT_EQ(dest[0], c.result) << int(c.dest) << " " << int(c.source) << " " << int(c.mask);
        EXPECT_EQ(dest[1], c.result);
    }
}

}  // namespace

// The filtered render of a reduced view: the blend through the selection, the
// copy of the engine's output into the proxy, and the whole render against the
// final run of the same filter on the host's sampled image.
#include <cstring>
#include <string>

#include "boundary/entry.h"
#include "engine/engine.h"
#include "host/session.h"
#include "params/params.h"
#include "tests/preview/preview_fixture.h"

namespace {

struct BlendCase {
    const char* name;
    uint8_t dest, source, mask, expected;
};

const BlendCase kBlends[] = {
    {"half way, rounded", 200, 100, 128, 150},
    {"a faint selection", 10, 250, 1, 11},
    {"unselected keeps the proxy", 77, 200, 0, 77},
    {"fully selected takes the filtered byte", 77, 200, 255, 200},
    {"both extremes never pass 255", 255, 255, 254, 255},
    {"black under half a selection of white", 0, 255, 128, 128},
};

TEST(BlendBytes, WeighsTheFilteredByteByTheMaskRoundingEachProduct) {
    for (const BlendCase& c : kBlends) {
        SCOPED_TRACE(c.name);
        uint8_t dest[3] = {c.dest, c.dest, c.dest};
        const uint8_t source[3] = {c.source, c.source, c.source};
        BlendBytes(dest, source, &c.mask, 3);
        for (uint8_t d : dest) EXPECT_EQ(d, c.expected);
    }
}

struct CopyCase {
    const char* name;
    ImageRect view;
    HostRect filter;
    bool hasMask, hostBlends;
};

const CopyCase kCopies[] = {
    {"the filter rectangle inside the view, blended", {0, 0, 60, 60}, {10, 20, 50, 200}, true, true},
    {"the filter rectangle around the view, blended", {30, 40, 90, 100}, {0, 0, 200, 200}, true, true},
    {"a mask the module weighs itself", {0, 0, 60, 60}, {10, 20, 50, 200}, true, false},
    {"no selection", {30, 40, 90, 100}, {0, 0, 200, 200}, false, true},
};

TEST_F(PreviewTest, FilteredPixelsLandAtTheirPlaceInTheProxyAndBlendOnlyWhenAsked) {
    for (const CopyCase& c : kCopies) {
        SCOPED_TRACE(c.name);
        SetImage(200, 200, 3, 3);
        SetArea(60, 60);
        ASSERT_TRUE(AllocatePreviewBuffers());
        block.filterRect = c.filter;
        block.hasMask = c.hasMask;
        block.hostBlendsMask = c.hostBlends;
        PreviewState& p = previewState;
        p.viewRect = c.view;
        SetProxySize(ProxyMode::Reduced);
        const ImageRect fv{std::max<int32_t>(c.view.top, c.filter.top), std::max<int32_t>(c.view.left, c.filter.left),
                           std::min<int32_t>(c.view.bottom, c.filter.bottom),
                           std::min<int32_t>(c.view.right, c.filter.right)};
        p.filterView = fv;
        std::fill_n(p.proxyImage, p.bufferBytes, uint8_t(100));
        // The engine's output for filterView, and the selection of the filter rectangle.
        const int32_t fw = fv.right - fv.left, fh = fv.bottom - fv.top;
        std::vector<uint8_t> output(size_t(fw) * fh * 3);
        for (size_t i = 0; i < output.size(); ++i) output[i] = uint8_t(i * 7);
        block.outputData = output.data();
        block.outputStride = fw * 3;
        block.outputLastPlane = 2;
        const int32_t mw = c.filter.right - c.filter.left, mh = c.filter.bottom - c.filter.top;
        std::vector<uint8_t> mask(size_t(mw) * mh);
        for (size_t i = 0; i < mask.size(); ++i) mask[i] = uint8_t(i * 3 + i / 11);
        block.maskData = mask.data();
        block.maskStride = mw;

        CopyFilteredProxy();
        const bool blend = c.hasMask && c.hostBlends;
        for (int32_t y = c.view.top; y < c.view.bottom; y += 7) {
            for (int32_t x = c.view.left; x < c.view.right; x += 3) {
                const uint8_t* got = p.proxyImage + (y - c.view.top) * p.proxyRowBytes + (x - c.view.left) * 3;
                const bool inside = y >= fv.top && y < fv.bottom && x >= fv.left && x < fv.right;
                for (int32_t k = 0; k < 3; ++k) {
                    uint8_t want = 100;
                    if (inside) {
                        const uint8_t s = output[size_t(y - fv.top) * fw * 3 + (x - fv.left) * 3 + k];
                        const uint8_t m = mask[size_t(y - c.filter.top) * mw + (x - c.filter.left)];
                        want = s;
                        if (blend) {
                            want = 100;
                            BlendBytes(&want, &s, &m, 1);
                        }
                    }
                    ASSERT_EQ(got[k], want) << "image row " << y << " col " << x << " plane " << k;
                }
            }
        }
        block.outputData = block.maskData = nullptr;
        FreePreviewBuffers();
    }
}

// The image at every second pixel, as a host delivers it at rate 2.
HostImage Sampled(const FakeHost& host, int32_t z) {
    HostImage image = MakeImage((host.rows + z - 1) / z, (host.cols + z - 1) / z, 3, 0);
    for (int32_t r = 0; r < image.rows; ++r)
        for (int32_t c = 0; c < image.cols; ++c)
            for (int32_t k = 0; k < 3; ++k) image.PixelAt(r, c)[k] = host.At(r * z, c * z, k);
    return image;
}

// The final run of `style` on `image`: what the engine makes of the sampled input.
HostImage FinalRun(const HostImage& image, int16_t amount, int16_t ridges, uint32_t style) {
    SessionOptions options;
    options.interpolation = 3;
    FilterSession session(ENTRYPOINT1, image, options);
    RunRequest request;
    request.play = true;
    request.script.items = {{keyAmount, false, 0, amount},
                            {keyRidges, false, 0, ridges},
                            {keyType, true, typeWaveType, int32_t(style)}};
    const RunOutcome outcome = session.Run(request);
    EXPECT_TRUE(outcome.Succeeded()) << outcome.result << " " << outcome.hostError;
    return session.Result();
}

struct StyleCase {
    const char* name;
    WaveStyle type;
    uint32_t value;
};

const StyleCase kStyles[] = {{"around", styleAroundCenter, valueAroundCenter},
                             {"out", styleOutFromCenter, valueOutFromCenter},
                             {"pond", stylePondRipples, valuePondRipples}};

TEST_F(PreviewTest, AReducedRenderIsTheFinalRunOnTheHostsSampledImage) {
    const int32_t z = 2;
    SetImage(120, 100, 3, 3);
    fakeHost.Fill(120, 100, 3, 5);
    SetArea(60, 60);
    ASSERT_TRUE(AllocatePreviewBuffers());
    globals->interpMethod = kInterpBicubic;
    globals->tileRows = globals->tileCols = kTileSide;
    globals->sourceMap = reinterpret_cast<SourcePoint*>(NewPtr(kTileSide * kTileSide * int32_t(sizeof(SourcePoint))));
    globals->threadPool = PIThreadsInit(sizeof(KernelParams));
    globals->dialogPhase = true;
    for (const StyleCase& s : kStyles) {
        SCOPED_TRACE(s.name);
        // Amount 31 at a sampling of 2 filters as Amount 15 on the sampled image.
        const HostImage expected = FinalRun(Sampled(fakeHost, z), 31 / z, 7, s.value);
        currentGlobals = globals;
        globals->Amount = 31;
        globals->Ridges = 7;
        globals->Type = s.type;
        PreviewState& p = previewState;
        p.zoomOut = z;
        RebuildForPreview();
        PlaceViewRect(50, 60, 60 * z, 60 * z, &p.viewRect);
        SetProxySize(ProxyMode::Reduced);
        p.filterView = p.viewRect;
        ASSERT_EQ(FetchReducedProxy(), kPreviewDone);
        ASSERT_EQ(RenderReducedView(), kPreviewDone);
        EXPECT_FALSE(globals->reducedRate);
        ASSERT_EQ(p.proxyWidth, expected.cols);
        ASSERT_EQ(p.proxyHeight, expected.rows);
        int32_t differing = 0;
        for (int32_t r = 0; r < expected.rows; ++r)
            differing += std::memcmp(p.proxyImage + r * p.proxyRowBytes, expected.PixelAt(r, 0),
                                     size_t(expected.RowBytes())) != 0;
        EXPECT_EQ(differing, 0) << "rows that differ from the final run";
    }
    DisposeTables(globals);
    PIThreadsEndThreads(globals->threadPool);
    globals->threadPool = nullptr;
    DisposePtr(reinterpret_cast<Ptr>(globals->sourceMap));
    globals->sourceMap = nullptr;
}

}  // namespace

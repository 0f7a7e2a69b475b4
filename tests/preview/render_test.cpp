// The filtered render of a reduced view: the blend through the selection, the
// copy of the engine's output into the proxy, and the whole render against the
// final run of the same filter on the host's sampled image.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "boundary/entry.h"
#include "engine/engine.h"
#include "host/session/session.h"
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

// A rectangle of the image as the host delivers it at a sampling of z: the
// sampled pixels are those of whole multiples of z, from the first at or before
// the near edge to the last before the far edge.
struct Sampled {
    int32_t top, left, bottom, right;
    Sampled(int32_t t, int32_t l, int32_t b, int32_t r, int32_t z)
        : top(t / z), left(l / z), bottom((b + z - 1) / z), right((r + z - 1) / z) {}
    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
};

struct CopyCase {
    const char* name;
    int32_t z;
    ImageRect view;
    HostRect filter;
    bool hasMask, hostBlends;
};

// At a reduction the view, the filter rectangle and their meeting start between
// sampled pixels in every way: the filtered pixels land on the proxy pixels of
// the same image pixels, and the selection's bytes are those of the same pixels.
const CopyCase kCopies[] = {
    {"the filter rectangle inside the view, blended", 1, {0, 0, 60, 60}, {10, 20, 50, 200}, true, true},
    {"the filter rectangle around the view, blended", 1, {30, 40, 90, 100}, {0, 0, 200, 200}, true, true},
    {"a mask the module weighs itself", 1, {0, 0, 60, 60}, {10, 20, 50, 200}, true, false},
    {"no selection", 1, {30, 40, 90, 100}, {0, 0, 200, 200}, false, true},
    {"at 1/2, the view between samples, the filter rectangle from inside it past its far edges", 2,
     {3, 7, 103, 107}, {10, 20, 150, 200}, true, true},
    {"at 1/2, the filter rectangle between samples around the view", 2, {6, 8, 106, 108}, {1, 1, 200, 200},
     true, true},
    {"at 1/3, the filter rectangle inside the view", 3, {4, 5, 154, 155}, {31, 40, 80, 100}, true, true},
    {"at 1/3, the filter rectangle around the view, no blending", 3, {2, 4, 152, 154}, {1, 2, 199, 198},
     true, false},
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
        p.zoomOut = c.z;
        p.viewRect = c.view;
        SetProxySize(ProxyMode::Reduced);
        const ImageRect fv{std::max<int32_t>(c.view.top, c.filter.top), std::max<int32_t>(c.view.left, c.filter.left),
                           std::min<int32_t>(c.view.bottom, c.filter.bottom),
                           std::min<int32_t>(c.view.right, c.filter.right)};
        p.filterView = fv;
        std::fill_n(p.proxyImage, p.bufferBytes, uint8_t(100));
        // The engine's output for filterView and the selection of the filter
        // rectangle, each as sampled by the host.
        const Sampled shown(c.view.top, c.view.left, c.view.bottom, c.view.right, c.z);
        const Sampled out(fv.top, fv.left, fv.bottom, fv.right, c.z);
        const Sampled selected(c.filter.top, c.filter.left, c.filter.bottom, c.filter.right, c.z);
        std::vector<uint8_t> output(size_t(out.Width()) * out.Height() * 3);
        for (size_t i = 0; i < output.size(); ++i) output[i] = uint8_t(i * 7 + i / 251);
        block.outputData = output.data();
        block.outputStride = out.Width() * 3;
        block.outputLastPlane = 2;
        std::vector<uint8_t> mask(size_t(selected.Width()) * selected.Height());
        for (size_t i = 0; i < mask.size(); ++i) mask[i] = uint8_t(i * 3 + i / 11);
        block.maskData = mask.data();
        block.maskStride = selected.Width();

        CopyFilteredProxy();
        const bool blend = c.hasMask && c.hostBlends;
        ASSERT_EQ(p.proxyWidth, c.view.right / c.z - c.view.left / c.z);
        for (int32_t py = 0; py < p.proxyHeight; ++py) {
            for (int32_t px = 0; px < p.proxyWidth; ++px) {
                // The sampled pixel the proxy pixel shows, counted in samples.
                const int32_t r = shown.top + py, col = shown.left + px;
                const bool inside = r >= out.top && r < out.bottom && col >= out.left && col < out.right;
                const uint8_t* got = p.proxyImage + py * p.proxyRowBytes + px * 3;
                for (int32_t k = 0; k < 3; ++k) {
                    uint8_t want = 100;
                    if (inside) {
                        const uint8_t s = output[(size_t(r - out.top) * out.Width() + (col - out.left)) * 3 + k];
                        const uint8_t m = mask[size_t(r - selected.top) * selected.Width() + (col - selected.left)];
                        want = s;
                        if (blend) {
                            want = 100;
                            BlendBytes(&want, &s, &m, 1);
                        }
                    }
                    ASSERT_EQ(got[k], want) << "proxy row " << py << " col " << px << " plane " << k;
                }
            }
        }
        // Nothing lands past the proxy, even where the output reaches further.
        const uint8_t* past = p.proxyImage + p.proxyHeight * p.proxyRowBytes;
        const uint8_t* end = p.proxyImage + p.bufferBytes;
        EXPECT_EQ(std::count(past, end, uint8_t(100)), end - past);
        block.outputData = block.maskData = nullptr;
        FreePreviewBuffers();
    }
}

struct ReducedViewCase {
    const char* name;
    int32_t z;
    int32_t centreX, centreY;
    HostRect filter;
};

// Without tables the engine leaves the host's output as delivered: the sampled
// pixels of filterView, which the proxy already shows, so every proxy pixel must
// stay as the proxy's build left it.
const ReducedViewCase kReducedViews[] = {
    {"1/2, the view between samples, the filter rectangle inside", 2, 101, 100, {50, 60, 130, 141}},
    {"1/2, the filter rectangle starting between samples", 2, 100, 101, {51, 61, 130, 140}},
    {"1/3, the filter rectangle inside", 3, 100, 100, {40, 50, 140, 160}},
    {"1/3, the filter rectangle across the view's corner", 3, 110, 95, {1, 1, 80, 70}},
    {"1/4, the filter rectangle across the view's far edges", 4, 95, 90, {100, 110, 300, 300}},
};

TEST_F(PreviewTest, AReducedRenderPutsEachFilteredPixelOnTheProxyPixelOfTheSameImagePixel) {
    for (const ReducedViewCase& c : kReducedViews) {
        SCOPED_TRACE(c.name);
        SetImage(300, 300, 3, 3);
        fakeHost.Fill(300, 300, 3, 11);
        SetArea(40, 40);
        ASSERT_TRUE(AllocatePreviewBuffers());
        block.filterRect = c.filter;
        PreviewState& p = previewState;
        p.zoomOut = c.z;
        PlaceViewRect(c.centreX, c.centreY, 40 * c.z, 40 * c.z, &p.viewRect);
        SetProxySize(ProxyMode::Reduced);
        const ImageRect& v = p.viewRect;
        p.filterView = ImageRect{std::max<int32_t>(v.top, c.filter.top), std::max<int32_t>(v.left, c.filter.left),
                                 std::min<int32_t>(v.bottom, c.filter.bottom),
                                 std::min<int32_t>(v.right, c.filter.right)};
        ASSERT_EQ(FetchReducedProxy(), kPreviewDone);
        const std::vector<uint8_t> unfiltered(p.proxyImage, p.proxyImage + p.proxyHeight * p.proxyRowBytes);
        ASSERT_EQ(RenderReducedView(), kPreviewDone);
        int32_t moved = 0;
        for (int32_t i = 0; i < p.proxyHeight * p.proxyRowBytes; ++i) moved += p.proxyImage[i] != unfiltered[size_t(i)];
        EXPECT_EQ(moved, 0) << "bytes of the proxy that changed, view " << ::testing::PrintToString(v);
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

// The engine as the dialog runs it: bicubic, square tiles, a pool of workers.
void StartDialogEngine(FilterGlobals* globals) {
    globals->interpMethod = kInterpBicubic;
    globals->tileRows = globals->tileCols = kTileSide;
    globals->sourceMap = reinterpret_cast<SourcePoint*>(NewPtr(kTileSide * kTileSide * int32_t(sizeof(SourcePoint))));
    globals->threadPool = PIThreadsInit(sizeof(KernelParams));
    globals->dialogPhase = true;
}

void EndDialogEngine(FilterGlobals* globals) {
    DisposeTables(globals);
    PIThreadsEndThreads(globals->threadPool);
    globals->threadPool = nullptr;
    DisposePtr(reinterpret_cast<Ptr>(globals->sourceMap));
    globals->sourceMap = nullptr;
}

// The reduced view at 1/z of an area of width x height, centred on (x, y), fetched
// and rendered with these parameters; false when either step fails.
bool RenderReduced(FilterGlobals* globals, int16_t amount, int16_t ridges, WaveStyle type, int32_t z,
                   int32_t x, int32_t y, int32_t width, int32_t height) {
    currentGlobals = globals;
    globals->Amount = amount;
    globals->Ridges = ridges;
    globals->Type = type;
    PreviewState& p = previewState;
    p.zoomOut = z;
    RebuildForPreview();
    PlaceViewRect(x, y, width * z, height * z, &p.viewRect);
    SetProxySize(ProxyMode::Reduced);
    p.filterView = p.viewRect;
    return FetchReducedProxy() == kPreviewDone && RenderReducedView() == kPreviewDone;
}

TEST_F(PreviewTest, AReducedRenderIsTheFinalRunOnTheHostsSampledImage) {
    const int32_t z = 2;
    SetImage(120, 100, 3, 3);
    fakeHost.Fill(120, 100, 3, 5);
    SetArea(60, 60);
    ASSERT_TRUE(AllocatePreviewBuffers());
    StartDialogEngine(globals);
    for (const StyleCase& s : kStyles) {
        SCOPED_TRACE(s.name);
        // Amount 31 at a sampling of 2 moves by 15 sampled pixels where the final
        // run moves by 31 (truncated), and turns by the same angle.
        const int16_t amount = s.type == styleAroundCenter ? 31 : 31 / z;
        const HostImage expected = FinalRun(Sampled(fakeHost, z), amount, 7, s.value);
        ASSERT_TRUE(RenderReduced(globals, 31, 7, s.type, z, 50, 60, 60, 60));
        const PreviewState& p = previewState;
        EXPECT_FALSE(globals->reducedRate);
        ASSERT_EQ(p.proxyWidth, expected.cols);
        ASSERT_EQ(p.proxyHeight, expected.rows);
        int32_t differing = 0;
        for (int32_t r = 0; r < expected.rows; ++r)
            differing += std::memcmp(p.proxyImage + r * p.proxyRowBytes, expected.PixelAt(r, 0),
                                     size_t(expected.RowBytes())) != 0;
        EXPECT_EQ(differing, 0) << "rows that differ from the final run";
    }
    EndDialogEngine(globals);
}

// A picture of slow waves, each plane its own, so that sampling it loses little.
void FillWaves(int32_t rows, int32_t cols) {
    FakeHost& h = fakeHost;
    h.rows = rows;
    h.cols = cols;
    h.planes = 3;
    h.image.resize(size_t(rows) * size_t(cols) * 3);
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < cols; ++c)
            for (int32_t k = 0; k < 3; ++k)
                h.image[(size_t(r) * size_t(cols) + size_t(c)) * 3 + size_t(k)] =
                    uint8_t(128 + 100 * std::sin(r / 7.0 + k) * std::cos(c / 6.0 - k));
}

HostImage WholePicture(const FakeHost& host) {
    HostImage image = MakeImage(host.rows, host.cols, 3, 0);
    std::copy(host.image.begin(), host.image.end(), image.pixels.data());
    return image;
}

struct Difference {
    double mean = 0;     // levels of 255, over every byte
    int32_t largest = 0;
};

// The reduced proxy against `full` at the image pixels the proxy shows.
Difference ProxyAgainstSamples(const HostImage& full, int32_t z) {
    const PreviewState& p = previewState;
    Difference d;
    int64_t sum = 0;
    for (int32_t r = 0; r < p.proxyHeight; ++r)
        for (int32_t c = 0; c < p.proxyWidth; ++c)
            for (int32_t k = 0; k < 3; ++k) {
                const int32_t shown = p.proxyImage[r * p.proxyRowBytes + c * 3 + k];
                const int32_t want = full.PixelAt(p.viewRect.top + r * z, p.viewRect.left + c * z)[k];
                const int32_t off = std::abs(shown - want);
                sum += off;
                d.largest = std::max(d.largest, off);
            }
    d.mean = double(sum) / (double(p.proxyHeight) * p.proxyWidth * 3);
    return d;
}

// What the preview shows at a reduction is what OK writes, seen at every z-th
// pixel: a style's picture does not change with the zoom. Resampling the
// sampled picture instead of the whole one differs a little, the more so near
// the strongest ridges; a move of the wrong size differs a lot.
TEST_F(PreviewTest, AReducedRenderShowsTheFinalOutputAtItsSamples) {
    SetImage(240, 200, 3, 3);
    FillWaves(240, 200);
    SetArea(100, 120);
    ASSERT_TRUE(AllocatePreviewBuffers());
    StartDialogEngine(globals);
    for (const StyleCase& s : kStyles) {
        for (int16_t amount : {40, -40}) {
            const HostImage full = FinalRun(WholePicture(fakeHost), amount, 5, s.value);
            for (int32_t z : {2, 4}) {
                SCOPED_TRACE(testing::Message() << s.name << ", Amount " << amount << ", 1/" << z);
                ASSERT_TRUE(RenderReduced(globals, amount, 5, s.type, z, 100, 120, 100, 120));
                // About 1 (at 1/2) to 3 (at 1/4) levels on average; a wrong angle
                // or move size gives tens.
                const Difference d = ProxyAgainstSamples(full, z);
                EXPECT_LT(d.mean, 4.0) << "largest difference " << d.largest;
            }
        }
    }
    EndDialogEngine(globals);
}

}  // namespace

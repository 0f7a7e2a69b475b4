/*
 * Stands in for the host and sets up the state that each preview test runs on. SetUp installs a
 * zeroed parameter block and a fresh module record, with FakeAdvanceState as the block's callback.
 * When the preview calls it, the callback reads the requested rectangles, planes and rates from
 * that block, and points its data fields at packed copies held in fakeHost. Those pointers stay
 * good only until the next delivery or reset of fakeHost.
 */
#include "tests/preview/preview_fixture.h"

#include <cstring>
#include <ostream>

#include "boundary/entry.h"

void PrintTo(const ImageRect& rect, std::ostream* out) {
    *out << "(top " << rect.top << ", left " << rect.left << ", bottom " << rect.bottom << ", right "
         << rect.right << ")";
}

FakeHost fakeHost;

void FakeHost::Fill(int32_t r, int32_t c, int32_t p, uint8_t seed) {
    rows = r;
    cols = c;
    planes = p;
    image.resize(size_t(r) * size_t(c) * size_t(p));
    // The i / 97 term keeps the pattern from repeating every 256 bytes: byte 0 is seed, byte 256
    // is seed + 2.
    for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i * 13 + i / 97 + seed);
}

namespace {

// The packed copy of `rect` sampled at `rate` (whole pixels), planes first..last.
void* Deliver(const HostRect& rect, Fixed rate, int32_t first, int32_t last, const uint8_t* data,
              int32_t cols, int32_t planes, std::vector<uint8_t>* copy, int32_t* stride) {
    // The rectangle counts sampled pixels, so at a rate of 2 a top of 2 starts at image row 4.
    // Scaled by n, it must lie inside the image, as nothing is clipped here.
    const int32_t n = rate >> 16, count = last - first + 1;
    const int32_t width = rect.right - rect.left, height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0) {
        *stride = 0;
        return nullptr;
    }
    copy->assign(size_t(width) * size_t(height) * size_t(count), 0);
    for (int32_t r = 0; r < height; ++r)
        for (int32_t c = 0; c < width; ++c)
            for (int32_t k = 0; k < count; ++k)
                (*copy)[(size_t(r) * width + c) * count + k] =
                    data[(size_t((rect.top + r) * n) * cols + size_t((rect.left + c) * n)) * planes + first + k];
    *stride = width * count;
    return copy->data();
}

}  // namespace

int16_t FakeAdvanceState() {
    FakeHost& h = fakeHost;
    ++h.calls;
    // A refused request still counts as a call, but leaves the block's data pointers and strides
    // as they were.
    if (h.answer != 0) return h.answer;
    FilterParamBlock* b = FilterBlock(currentGlobals);
    b->inputData = Deliver(b->inputRect, b->inputRate, b->inputFirstPlane, b->inputLastPlane,
                           h.image.data(), h.cols, h.planes, &h.input, &b->inputStride);
    // Output is sampled at inputRate too and starts as unfiltered image bytes.
    b->outputData = Deliver(b->outputRect, b->inputRate, b->outputFirstPlane, b->outputLastPlane,
                            h.image.data(), h.cols, h.planes, &h.output, &b->outputStride);
    if (!h.selection.empty())
        b->maskData = Deliver(b->maskRect, b->maskRate, 0, 0, h.selection.data(), h.cols, 1, &h.mask,
                              &b->maskStride);
    return 0;
}

void PreviewTest::SetUp() {
    fakeHost = FakeHost();
    saved_ = previewState;
    // Counted before NewPtr, so TearDown must dispose of the record before it compares.
    liveBlocksBefore_ = SupportLiveBlocks();
    block = FilterParamBlock{};
    globals = reinterpret_cast<FilterGlobals*>(NewPtr(sizeof(FilterGlobals)));
    ASSERT_NE(globals, nullptr);
    std::memset(static_cast<void*>(globals), 0, sizeof(FilterGlobals));
    InitGlobals(globals);
    globals->hostBlock = &block;
    currentGlobals = globals;
    block.inputRate = block.maskRate = kFixedOne;
    block.advanceStateProc = FakeAdvanceState;
    previewState.zoomIn = previewState.zoomOut = 1;
    previewState.displayPlanes = 3;
}

void PreviewTest::TearDown() {
    SupportFailAllocation(0);
    // The buffers are reached through previewState, so they are freed before saved_ overwrites it.
    FreePreviewBuffers();
    DisposePtr(reinterpret_cast<Ptr>(globals));
    currentGlobals = nullptr;
    previewState = saved_;
    EXPECT_EQ(SupportLiveBlocks(), liveBlocksBefore_) << "blocks left behind";
}

void PreviewTest::SetImage(int16_t rows, int16_t cols, int16_t mode, int16_t planes) {
    block.imageRows = rows;
    block.imageCols = cols;
    block.imageMode = mode;
    block.imagePlanes = planes;
    block.inputColorPlanes = block.outputColorPlanes = planes;
    // Resets any smaller filter rectangle, so a test sets its own after this call.
    block.filterRect = HostRect{0, 0, rows, cols};
    previewState.displayPlanes = CountDisplayPlanes();
}

void PreviewTest::SetArea(int16_t width, int16_t height) {
    previewState.areaWidth = width;
    previewState.areaHeight = height;
}

void PreviewTest::SetExtras(int16_t transparency, int16_t layerMasks, int16_t invertedMasks) {
    block.inputTransparencyPlanes = block.outputTransparencyPlanes = transparency;
    block.inputLayerMasks = block.outputLayerMasks = layerMasks;
    block.inputInvertedMasks = block.outputInvertedMasks = invertedMasks;
}

#include "tests/preview/preview_fixture.h"

#include <cstring>
#include <ostream>

#include "boundary/entry.h"

void PrintTo(const ImageRect& rect, std::ostream* out) {
    *out << "(top " << rect.top << ", left " << rect.left << ", bottom " << rect.bottom << ", right "
         << rect.right << ")";
}

void PreviewTest::SetUp() {
    saved_ = previewState;
    liveBlocksBefore_ = SupportLiveBlocks();
    block = FilterParamBlock{};
    globals = reinterpret_cast<FilterGlobals*>(NewPtr(sizeof(FilterGlobals)));
    ASSERT_NE(globals, nullptr);
    std::memset(static_cast<void*>(globals), 0, sizeof(FilterGlobals));
    InitGlobals(globals);
    globals->hostBlock = &block;
    currentGlobals = globals;
    block.inputRate = block.maskRate = kFixedOne;
    previewState.zoomIn = previewState.zoomOut = 1;
    previewState.displayPlanes = 3;
}

void PreviewTest::TearDown() {
    SupportFailAllocation(0);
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

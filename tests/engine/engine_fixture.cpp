/*
 * Builds one module record and one host block per test, joins them, and afterwards releases the
 * record and compares the library's live block count with the one taken at the start. Tests either
 * build the tables and call a kernel directly through Map, or use StartRun and then hand over
 * input and output buffers. The delivery steps read the block's rectangles, so those must be set
 * first. The callbacks report through the shared hostCalls.
 */
#include "tests/engine/engine_fixture.h"

#include <algorithm>
#include <cstring>
#include <ostream>

#include "boundary/entry.h"

HostCalls hostCalls;

namespace {

void RecordProgress(int32_t done, int32_t total) {
    ++hostCalls.progressCalls;
    hostCalls.lastDone = done;
    hostCalls.lastTotal = total;
}

// The count rises before the comparison, so an abortOnCall of 0 matches no call, and 3 answers
// "stop" on the third call alone.
uint8_t AnswerAbort() { return ++hostCalls.abortCalls == hostCalls.abortOnCall; }

}  // namespace

HostImage::HostImage(int32_t rows, int32_t cols, int32_t planes, uint8_t seed)
    : rows(rows), cols(cols), planes(planes), stride(cols * planes + 5),
      bytes(size_t(rows) * size_t(cols * planes + 5)) {
    // The i / 251 term breaks the 256-byte period of i * 7: with seed 11, byte 0 is 11 and byte
    // 256 is 12.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7 + i / 251 + seed);
}

void PrintTo(const SourcePoint& point, std::ostream* out) {
    *out << "(row " << point.row / 65536.0 << ", col " << point.col / 65536.0 << ")";
}

void EngineTest::SetUp() {
    block = FilterParamBlock{};
    input = HostImage();
    // Taken before the record is allocated, so the check in TearDown covers the record too.
    liveBlocksBefore_ = SupportLiveBlocks();
    hostCalls.progressCalls = 0;
    hostCalls.lastDone = 0;
    hostCalls.lastTotal = 0;
    hostCalls.abortCalls = 0;
    hostCalls.abortOnCall = 0;

    // As the entry point makes it: a cleared block from the library, then InitGlobals.
    globals = reinterpret_cast<FilterGlobals*>(NewPtr(sizeof(FilterGlobals)));
    ASSERT_NE(globals, nullptr);
    std::memset(static_cast<void*>(globals), 0, sizeof(FilterGlobals));
    InitGlobals(globals);
    globals->hostBlock = &block;
    globals->interpMethod = kInterpNearest;
    currentGlobals = globals;

    block.abortProc = AnswerAbort;
    block.progressProc = RecordProgress;
    block.inputRate = kFixedOne;
    block.maskRate = kFixedOne;
}

void EngineTest::TearDown() {
    SupportFailAllocation(0);
    // GoogleTest runs TearDown even when SetUp fails an assertion, so the record may be null here.
    // Its tables, pool and map are reached through it and must go first.
    if (globals) {
        DisposeTables(globals);
        PIThreadsEndThreads(globals->threadPool);
        DisposePtr(reinterpret_cast<Ptr>(globals->sourceMap));
        DisposePtr(reinterpret_cast<Ptr>(globals));
    }
    currentGlobals = nullptr;
    SupportSetThreadCount(0);
    EXPECT_EQ(SupportLiveBlocks(), liveBlocksBefore_) << "blocks left behind";
}

void EngineTest::Restart() {
    TearDown();
    SetUp();
}

void EngineTest::SetFilterRect(int16_t top, int16_t left, int16_t bottom, int16_t right) {
    block.filterRect = HostRect{top, left, bottom, right};
    // The image only grows: a smaller rectangle later in the same test keeps the earlier size.
    block.imageRows = std::max<int16_t>(block.imageRows, bottom);
    block.imageCols = std::max<int16_t>(block.imageCols, right);
}

void EngineTest::SetParams(int16_t amount, int16_t ridges, WaveStyle type) {
    globals->Amount = amount;
    globals->Ridges = ridges;
    globals->Type = type;
}

void EngineTest::Build(int32_t rows, int32_t cols, int16_t amount, int16_t ridges, WaveStyle type) {
    SetFilterRect(0, 0, int16_t(rows), int16_t(cols));
    SetParams(amount, ridges, type);
    DisposeTables(globals);
    // Clears a stop left by an earlier run, which would otherwise fail the assertion below.
    globals->resultCode = resultOK;
    BuildTables(globals);
    ASSERT_EQ(globals->resultCode, resultOK);
}

std::vector<SourcePoint> EngineTest::Map(int32_t top, int32_t left, int32_t bottom, int32_t right,
                                         int16_t index) {
    // INT32_MIN marks entries the kernel never wrote, which is how the abort test finds skipped
    // rows.
    const SourcePoint unwritten{INT32_MIN, INT32_MIN};
    // Entry 0 is pixel (top, left). A negative height gives an empty result, but right must not be
    // less than left.
    std::vector<SourcePoint> points(size_t(std::max(bottom - top, 0)) * size_t(right - left), unwritten);
    KernelParams params{globals, points.data(), left, top, right - left, right, bottom, globals->Type};
    switch (globals->Type) {
    case 0: MapAroundCenter(&params, index); break;
    case 1: MapOutFromCenter(&params, index); break;
    default: MapPondRipples(&params, index); break;
    }
    return points;
}

void EngineTest::StartRun(int16_t workers) {
    const HostRect& filter = block.filterRect;
    globals->rows = int32_t(filter.bottom) - filter.top;
    globals->cols = int32_t(filter.right) - filter.left;
    globals->tileCols = std::min(globals->cols, kTileSide);
    globals->tileRows = std::min(globals->rows, kTileSide);
    // Counts pixels, in step with progressDone, which grows by a row's width: 20 rows of 10 give
    // 200.
    globals->totalrows = globals->rows * globals->cols;
    globals->progressDone = 0;
    block.inputRect = filter;
    block.outputRect = HostRect{filter.top, filter.left, int16_t(filter.top + globals->tileRows),
                                int16_t(filter.left + globals->tileCols)};
    globals->sourceMap = reinterpret_cast<SourcePoint*>(
        NewPtr(globals->tileCols * globals->tileRows * int32_t(sizeof(SourcePoint))));
    ASSERT_NE(globals->sourceMap, nullptr);
    SupportSetThreadCount(workers);
    globals->threadPool = PIThreadsInit(sizeof(KernelParams));
    ASSERT_NE(globals->threadPool, nullptr);
}

void EngineTest::DeliverInput(int32_t planes) {
    const HostRect& in = block.inputRect;
    // Replaces the previous buffer, so inputData has to be set again afterwards.
    input = HostImage(int32_t(in.bottom) - in.top, int32_t(in.right) - in.left, planes, 11);
    block.inputData = input.bytes.data();
    block.inputStride = input.stride;
    block.inputFirstPlane = 0;
    block.inputLastPlane = int16_t(planes - 1);
}

void EngineTest::DeliverOutput(HostImage& image) {
    const HostRect& out = block.outputRect;
    // Rebases to the image's own origin: with filterRect.top 16, an outputRect.top of 80 is image
    // row 64. Only the pointer is kept, so the image must outlive its use.
    block.outputData = image.At(out.top - block.filterRect.top, out.left - block.filterRect.left);
    block.outputStride = image.stride;
    block.outputFirstPlane = 0;
    block.outputLastPlane = int16_t(image.planes - 1);
}

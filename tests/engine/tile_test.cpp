// One tile on the worker pool: the rows each worker takes, the resampling of every
// plane, the walk over the filter rectangle, and what stops a tile.
#include <algorithm>
#include <functional>

#include "tests/engine/engine_fixture.h"

namespace {

class TileTest : public EngineTest {
protected:
    // A run of the filter rectangle (top, left, rows x cols) with its tables built,
    // the first tile requested and the input delivered.
    void StartTiles(int16_t top, int16_t left, int32_t rows, int32_t cols, int16_t workers,
                    int16_t amount = 10, WaveStyle type = stylePondRipples) {
        SetFilterRect(top, left, int16_t(top + rows), int16_t(left + cols));
        SetParams(amount, 5, type);
        BuildTables(globals);
        ASSERT_EQ(globals->resultCode, resultOK);
        StartRun(workers);
        DeliverInput(4);
        output = HostImage(rows, cols, 3, 200);
        DeliverOutput(output);
    }

    const KernelParams& Worker(int16_t i) {
        return *static_cast<const KernelParams*>(PIThreadsGetParamsPtr(globals->threadPool, i));
    }

    // The tables rebuilt for another Type.
    void RebuildAs(WaveStyle type) {
        globals->Type = type;
        DisposeTables(globals);
        BuildTables(globals);
    }

    // ProcessTile reports `code`, and nothing of the tile is computed or moved.
    void ExpectTileRefused(int16_t code) {
        const HostRect request = block.outputRect;
        const std::vector<uint8_t> before = output.bytes;
        ProcessTile(globals);
        EXPECT_EQ(globals->resultCode, code);
        EXPECT_EQ(block.outputRect, request);
        EXPECT_EQ(output.bytes, before);
        EXPECT_EQ(hostCalls.progressCalls, 0);
    }

    HostImage output;
};

struct ShareCase {
    const char* name;
    int32_t rows;
    int16_t workers;
    std::vector<int32_t> tops, bottoms;
};
const ShareCase kShares[] = {
    {"100 rows on 3 workers", 100, 3, {0, 33, 66}, {33, 66, 100}},
    {"2 rows on 4 workers", 2, 4, {0, 0, 0, 0}, {0, 0, 0, 2}},
    {"5 rows on 1 worker", 5, 1, {0}, {5}},
};

TEST_F(TileTest, RowsAreSharedInOrderAndTheLastWorkerTakesTheRest) {
    for (const ShareCase& c : kShares) {
        SCOPED_TRACE(c.name);
        StartTiles(20, 30, c.rows, 50, c.workers);
        ProcessTile(globals);
        ASSERT_EQ(globals->resultCode, resultOK);
        ASSERT_EQ(PIThreadsGetNumThreads(), c.workers);
        for (int16_t i = 0; i < c.workers; ++i) {
            const KernelParams& worker = Worker(i);
            EXPECT_EQ(worker.globals, globals);
            EXPECT_EQ(worker.top, c.tops[i]) << "worker " << i;
            EXPECT_EQ(worker.bottom, c.bottoms[i]) << "worker " << i;
            EXPECT_EQ(worker.points, globals->sourceMap + c.tops[i] * 50) << "worker " << i;
            EXPECT_EQ(worker.left, 0);
            EXPECT_EQ(worker.right, 50);
            EXPECT_EQ(worker.width, 50);
            EXPECT_EQ(worker.type, stylePondRipples);
        }
        EXPECT_EQ(globals->progressDone, c.rows * 50) << "every row counted once";
        Restart();
    }
}

// Amount 0 on a square maps every pixel onto itself: tile by tile, the output is
// the input, plane for plane, wherever the filter rectangle lies in the image.
TEST_F(TileTest, AmountZeroOnASquareReproducesTheInputInEveryTile) {
    for (WaveStyle type : {styleAroundCenter, styleOutFromCenter, stylePondRipples}) {
        SCOPED_TRACE(testing::Message() << "Type " << type);
        StartTiles(5, 7, 300, 300, 2, 0, type);
        int calls = 0;
        while (!EmptyRect(&block.outputRect) && calls < 10) {
            DeliverOutput(output);
            ProcessTile(globals);
            ASSERT_EQ(globals->resultCode, resultOK);
            ++calls;
        }
        EXPECT_EQ(calls, 4);
        for (int32_t y = 0; y < 300; ++y)
            for (int32_t x = 0; x < 300; ++x)
                ASSERT_TRUE(std::equal(output.At(y, x), output.At(y, x) + 3, input.At(y, x)))
                    << "pixel " << y << ", " << x;
        Restart();
    }
}

// A host whose output has more planes than its input (it announces more masks
// out than in): the planes both have are sampled, the others stay as delivered,
// and nothing is read past the input.
TEST_F(TileTest, AnOutputWithMorePlanesThanTheInputSamplesOnlyThePlanesBothHave) {
    StartTiles(0, 0, 40, 40, 2, 0, styleOutFromCenter);
    // The input exactly as large as its pixels: 3 planes, no spare bytes.
    std::vector<uint8_t> exact(size_t(40) * 40 * 3);
    for (size_t i = 0; i < exact.size(); ++i) exact[i] = uint8_t(i * 5 + i / 7);
    block.inputData = exact.data();
    block.inputStride = 40 * 3;
    block.inputLastPlane = 2;
    HostImage wide(40, 40, 5, 200);
    const HostImage delivered = wide;
    DeliverOutput(wide);
    ProcessTile(globals);
    ASSERT_EQ(globals->resultCode, resultOK);
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 40; ++x) {
            const uint8_t* got = wide.At(y, x);
            ASSERT_TRUE(std::equal(got, got + 3, &exact[size_t(y * 40 + x) * 3])) << "pixel " << y << ", " << x;
            ASSERT_EQ(got[3], delivered.bytes[size_t(y) * wide.stride + x * 5 + 3]);
            ASSERT_EQ(got[4], delivered.bytes[size_t(y) * wide.stride + x * 5 + 4]);
        }
}

// 600 wide and 300 high: 256, 256 and 88 columns by 256 and 44 rows.
TEST_F(TileTest, WalksTheFilterRectangleTileByTile) {
    const HostRect kTiles[] = {
        {0, 0, 256, 256}, {0, 256, 256, 512}, {0, 512, 256, 600},
        {256, 0, 300, 256}, {256, 256, 300, 512}, {256, 512, 300, 600},
    };
    StartTiles(0, 0, 300, 600, 3);
    block.hasMask = true;  // a mask the host weights: its request ends with the others
    block.hostHandlesExtras = true;
    block.maskRect = block.outputRect;
    for (const HostRect& tile : kTiles) {
        ASSERT_EQ(block.outputRect, tile);
        EXPECT_EQ(block.inputRect, block.filterRect) << "the whole rectangle for every tile";
        DeliverOutput(output);
        ProcessTile(globals);
        ASSERT_EQ(globals->resultCode, resultOK);
    }
    const HostRect none{0, 0, 0, 0};
    EXPECT_EQ(block.inputRect, none);
    EXPECT_EQ(block.outputRect, none);
    EXPECT_EQ(block.maskRect, none);
    EXPECT_EQ(globals->progressDone, 600 * 300);
    EXPECT_LE(hostCalls.lastDone, 600 * 300) << "worker 0 reports what has been counted so far";
    EXPECT_EQ(hostCalls.lastTotal, 600 * 300);
}

// The preview computes the rectangle it asked for and moves nothing; the host's
// progress and abort callbacks belong to the final run only.
TEST_F(TileTest, PreviewLeavesTheRequestWhereItIs) {
    StartTiles(0, 0, 300, 600, 2);
    globals->dialogPhase = true;
    block.outputRect = HostRect{10, 300, 60, 420};
    DeliverOutput(output);
    const std::vector<uint8_t> before = output.bytes;
    ProcessTile(globals);
    EXPECT_EQ(globals->resultCode, resultOK);
    EXPECT_EQ(block.outputRect, (HostRect{10, 300, 60, 420}));
    EXPECT_EQ(block.inputRect, block.filterRect);
    EXPECT_NE(output.bytes, before) << "the tile was computed";
    EXPECT_EQ(hostCalls.progressCalls, 0);
    EXPECT_EQ(hostCalls.abortCalls, 0);
    EXPECT_EQ(globals->progressDone, 0);
}

TEST_F(TileTest, AbortSkipsTheSampling) {
    StartTiles(0, 0, 100, 100, 3);
    hostCalls.abortOnCall = 1;
    const std::vector<uint8_t> before = output.bytes;
    ProcessTile(globals);
    EXPECT_EQ(globals->resultCode, resultStopped);
    EXPECT_EQ(output.bytes, before);
    EXPECT_EQ(hostCalls.abortCalls, 1);
}

// What makes a tile impossible: the tile reports its code (none when the host
// delivered no pixels) and computes and moves nothing.
TEST_F(TileTest, RefusedTilesComputeAndMoveNothing) {
    struct Refusal {
        const char* name;
        std::function<void()> damage;
        int16_t code;
    };
    const Refusal kRefusals[] = {
        {"no input pixels", [&] { block.inputData = nullptr; }, resultOK},
        {"no output buffer", [&] { block.outputData = nullptr; }, resultOK},
        // Start does not check PIThreadsInit: without a pool the source map would
        // stay unwritten, so the tile reports -108 instead of sampling it.
        {"no pool",
         [&] {
             PIThreadsEndThreads(globals->threadPool);
             globals->threadPool = nullptr;
         },
         resultOutOfMemory},
        {"damaged Type 3", [&] { RebuildAs(WaveStyle(3)); }, resultOutOfMemory},
        {"damaged Type -2", [&] { RebuildAs(WaveStyle(-2)); }, resultOutOfMemory},
    };
    for (const Refusal& refusal : kRefusals) {
        SCOPED_TRACE(refusal.name);
        StartTiles(0, 0, 100, 100, 2);
        refusal.damage();
        ExpectTileRefused(refusal.code);
        Restart();
    }
}

// A failed table build leaves the run unable to map: each allocation of
// BuildTables failing in turn makes the next tile report -108 and touch nothing.
TEST_F(TileTest, MissingTablesReportOutOfMemory) {
    for (WaveStyle type : {styleAroundCenter, styleOutFromCenter, stylePondRipples}) {
        for (int32_t n = 1; n <= (type == styleAroundCenter ? 3 : 1); ++n) {
            SCOPED_TRACE(testing::Message() << "Type " << type << ", allocation " << n);
            StartTiles(0, 0, 100, 100, 2, 10, type);
            DisposeTables(globals);
            SupportFailAllocation(n);
            BuildTables(globals);
            SupportFailAllocation(0);
            ASSERT_EQ(globals->resultCode, resultOutOfMemory);
            globals->resultCode = resultOK;
            ExpectTileRefused(resultOutOfMemory);
            Restart();
        }
    }
}

struct ZoomCase {
    const char* name;
    int32_t zoomIn, zoomOut;
    HostRect request;
    Fixed rate;
    bool reduced;
};
const ZoomCase kZooms[] = {
    {"reduced to a third", 1, 3, {3, 6, 37, 74}, 3 * kFixedOne, true},
    {"actual size", 1, 1, {10, 20, 110, 220}, kFixedOne, true},
    {"magnified 4x", 4, 1, {10, 20, 110, 220}, kFixedOne, false},
};

TEST_F(TileTest, RebuildForZoomRequestsTheZoomedFilterRectangle) {
    for (const ZoomCase& c : kZooms) {
        SCOPED_TRACE(c.name);
        SetFilterRect(10, 20, 110, 220);
        SetParams(10, 5, styleAroundCenter);
        RebuildForZoom(globals, c.zoomIn, c.zoomOut);
        EXPECT_EQ(globals->resultCode, resultOK);
        EXPECT_EQ(block.outputRect, c.request);
        EXPECT_EQ(block.inputRect, c.request);
        EXPECT_EQ(block.inputRate, c.rate);
        EXPECT_EQ(block.maskRate, c.rate);
        EXPECT_EQ(globals->reducedRate, c.reduced);
        EXPECT_EQ(globals->rows, c.request.bottom - c.request.top);
        EXPECT_EQ(globals->cols, c.request.right - c.request.left);
        EXPECT_NE(globals->indexTable, nullptr);
    }
}

// In the reduced preview rows and columns count from the sampled filter
// rectangle's corner, which is also the first pixel of the input.
TEST_F(TileTest, ReducedPreviewCountsFromTheSampledCorner) {
    StartTiles(10, 20, 100, 200, 2, 0, stylePondRipples);
    globals->dialogPhase = true;
    RebuildForZoom(globals, 1, 3);  // requests (3, 6, 37, 74)
    ASSERT_EQ(globals->resultCode, resultOK);
    DeliverInput(4);
    block.outputRect = HostRect{10, 20, 30, 40};
    output = HostImage(20, 20, 3, 99);
    block.outputData = output.bytes.data();
    block.outputStride = output.stride;
    ProcessTile(globals);
    ASSERT_EQ(globals->resultCode, resultOK);
    EXPECT_EQ(Worker(0).top, 7);
    EXPECT_EQ(Worker(0).left, 14);
    // Amount 0: each pixel takes its colour from its own place in the input.
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 20; ++x)
            ASSERT_TRUE(std::equal(output.At(y, x), output.At(y, x) + 3, input.At(7 + y, 14 + x)))
                << "pixel " << y << ", " << x;
}

}  // namespace

// A module record and a host block for the engine's tests, set up as the entry
// point and the run do, with host callbacks that record what they were given.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/engine.h"
#include "tests/common/host_rect.h"

// What the host's progress and abort callbacks saw.
struct HostCalls {
    std::atomic<int> progressCalls{0};
    std::atomic<int32_t> lastDone{0};
    std::atomic<int32_t> lastTotal{0};
    std::atomic<int> abortCalls{0};
    int abortOnCall = 0;  // the abort test that answers "stop" (1: the first); 0: none
};
extern HostCalls hostCalls;

// Pixels as a host hands them over: interleaved planes, rows `stride` bytes apart.
struct HostImage {
    int32_t rows = 0, cols = 0, planes = 0, stride = 0;
    std::vector<uint8_t> bytes;

    HostImage() = default;
    // A recognisable pattern, with a few spare bytes at the end of every row.
    HostImage(int32_t rows, int32_t cols, int32_t planes, uint8_t seed);
    uint8_t* At(int32_t row, int32_t col) { return bytes.data() + row * stride + col * planes; }
};

inline SourcePoint PointAt(int32_t row, int32_t col) { return SourcePoint{row * kFixedOne, col * kFixedOne}; }
inline bool operator==(const SourcePoint& a, const SourcePoint& b) { return a.row == b.row && a.col == b.col; }
void PrintTo(const SourcePoint& point, std::ostream* out);

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // A fresh record and host block within one test (the blocks of the old one
    // checked for leaks), for tests that walk a table of whole runs.
    void Restart();

    // The filter rectangle (the working rectangle of the final run).
    void SetFilterRect(int16_t top, int16_t left, int16_t bottom, int16_t right);
    void SetParams(int16_t amount, int16_t ridges, WaveStyle type);
    // A filter rectangle of rows x cols at the image's origin, then BuildTables,
    // expecting it to succeed.
    void Build(int32_t rows, int32_t cols, int16_t amount, int16_t ridges, WaveStyle type);

    // The kernel of the current Type, run directly as worker `index` over the rows
    // [top, bottom) and columns [left, right) of the working rectangle.
    std::vector<SourcePoint> Map(int32_t top, int32_t left, int32_t bottom, int32_t right,
                                 int16_t index = 1);

    // The run's state after Start: tile size, progress, a pool of `workers` and a
    // source map, and the first tile requested with the whole filter rectangle as input.
    void StartRun(int16_t workers);
    // Hands the host's input for inputRect to the module.
    void DeliverInput(int32_t planes);
    // Points outputData at outputRect's place in `image`, which covers the filter rectangle.
    void DeliverOutput(HostImage& image);

    FilterGlobals* globals = nullptr;
    FilterParamBlock block{};
    HostImage input;

private:
    int32_t liveBlocksBefore_ = 0;
};

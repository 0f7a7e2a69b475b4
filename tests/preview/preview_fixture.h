// A module record and a host block for the preview's portable tests, with the
// preview's module-level state saved and restored around every test (its flags
// are only ever cleared, so each test starts from the state the module loads with).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "preview/preview_state.h"

inline bool operator==(const ImageRect& a, const ImageRect& b) {
    return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}
void PrintTo(const ImageRect& rect, std::ostream* out);

// A host that holds one image (interleaved planes) and a selection and delivers
// every preview request from them as packed copies, as a host does at a rate.
struct FakeHost {
    int32_t rows = 0, cols = 0, planes = 0;
    std::vector<uint8_t> image;
    std::vector<uint8_t> selection;  // one byte a pixel, or empty
    int16_t answer = 0;              // what advanceStateProc answers (0: delivers)
    int calls = 0;
    std::vector<uint8_t> input, output, mask;

    // A recognisable pattern of rows x cols pixels of `planes` bytes.
    void Fill(int32_t rows, int32_t cols, int32_t planes, uint8_t seed);
    uint8_t At(int32_t row, int32_t col, int32_t plane) const {
        return image[(size_t(row) * size_t(cols) + size_t(col)) * size_t(planes) + size_t(plane)];
    }
};
extern FakeHost fakeHost;
int16_t FakeAdvanceState();

class PreviewTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // An image of rows x cols pixels (the filter rectangle all of it) in `mode`
    // with `planes` colour planes, and a preview area of width x height.
    void SetImage(int16_t rows, int16_t cols, int16_t mode = 3, int16_t planes = 3);
    void SetArea(int16_t width, int16_t height);
    // The layer's extra planes, which the host leaves to the module.
    void SetExtras(int16_t transparency, int16_t layerMasks, int16_t invertedMasks);

    FilterGlobals* globals = nullptr;
    FilterParamBlock block{};

private:
    PreviewState saved_{};
    int32_t liveBlocksBefore_ = 0;
};

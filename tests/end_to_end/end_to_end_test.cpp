// Whole runs of the real module through the reference host's session, on the
// bundled photo: each style on a non-square RGB image, an RGBA image whose
// transparency travels with the colour, and a selection. The results are written
// to the build tree (end_to_end/) for a person to look at; the tests check what
// every run must show.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "boundary/support.h"
#include "host/images/image_io.h"
#include "host/session/session.h"
#include "params/params.h"
#include "tests/end_to_end/the_module.h"

namespace {

struct Style {
    const char* name;
    uint32_t code;
};
const Style kStyles[] = {{"around", valueAroundCenter}, {"out", valueOutFromCenter}, {"pond", valuePondRipples}};

HostImage Photo() {
    HostImage image;
    std::string error;
    EXPECT_TRUE(ReadImage(std::string(WAVELLE_SAMPLES_DIR) + "/coffee.png", &image, &error)) << error;
    return image;
}

void Keep(const HostImage& image, const std::string& name) {
    std::filesystem::create_directories(WAVELLE_OUTPUT_DIR);
    std::string error;
    const std::string path = std::string(WAVELLE_OUTPUT_DIR) + "/" + name + ".png";
    EXPECT_TRUE(WriteImage(path, image, ImageFormat::PNG, &error)) << error;
}

RunRequest Playing(int32_t amount, int32_t ridges, uint32_t style) {
    RunRequest request;
    request.play = true;
    request.script.items = {{keyAmount, false, 0, amount},
                            {keyRidges, false, 0, ridges},
                            {keyType, true, typeWaveType, int32_t(style)}};
    return request;
}

SessionOptions Nearest() {
    SessionOptions options;
    options.interpolation = 1;  // a pixel that does not move keeps its exact value
    return options;
}

bool SamePixel(const HostImage& a, const HostImage& b, int32_t row, int32_t col) {
    return std::memcmp(a.PixelAt(row, col), b.PixelAt(row, col), size_t(a.Planes())) == 0;
}

TEST(EndToEnd, EachStyleMovesTheInsideAndKeepsTheCentreAndTheCorners) {
    for (const Style& style : kStyles) {
        SCOPED_TRACE(style.name);
        const int32_t before = SupportLiveBlocks();
        {
            FilterSession session(TheModule(), Photo(), Nearest());
            const RunOutcome outcome = session.Run(Playing(60, 6, style.code));
            ASSERT_TRUE(outcome.Succeeded()) << outcome.result << " " << outcome.hostError;
            const HostImage& source = session.Source();
            const HostImage& result = session.Result();
            Keep(result, std::string("coffee-") + style.name);
            const int32_t rows = source.rows, cols = source.cols;  // 400 x 600
            EXPECT_TRUE(SamePixel(source, result, rows / 2, cols / 2));
            for (int32_t r : {0, rows - 1})
                for (int32_t c : {0, cols - 1}) EXPECT_TRUE(SamePixel(source, result, r, c)) << r << ", " << c;
            size_t moved = 0;
            for (int32_t r = 0; r < rows; ++r)
                for (int32_t c = 0; c < cols; ++c) moved += !SamePixel(source, result, r, c);
            EXPECT_GT(moved, size_t(rows) * cols / 4);
        }
        EXPECT_EQ(SupportLiveBlocks(), before);
    }
}

TEST(EndToEnd, AmountZeroOnASquareAreaChangesNothing) {
    for (const Style& style : kStyles) {
        SessionOptions options;  // bicubic: exact at whole-pixel positions too
        FilterSession session(TheModule(), Photo(), options);
        RunRequest request = Playing(0, 9, style.code);
        request.filterRect = HostRect{0, 100, 400, 500};
        ASSERT_TRUE(session.Run(request).Succeeded()) << style.name;
        EXPECT_EQ(session.Result().pixels, session.Source().pixels) << style.name;
    }
}

// An alpha channel is the layer's transparency plane: it is filtered with the
// colour, by the same source positions, so a plane that starts equal to the red
// one ends equal to it.
TEST(EndToEnd, TransparencyIsCarriedAlongWithTheColour) {
    const HostImage photo = Photo();
    HostImage rgba = MakeImage(photo.rows, photo.cols, 3, 1);
    for (int32_t r = 0; r < photo.rows; ++r)
        for (int32_t c = 0; c < photo.cols; ++c) {
            std::memcpy(rgba.PixelAt(r, c), photo.PixelAt(r, c), 3);
            rgba.PixelAt(r, c)[3] = photo.PixelAt(r, c)[0];
        }
    for (int32_t interpolation : {1, 2, 3}) {
        SessionOptions options;
        options.interpolation = interpolation;
        FilterSession session(TheModule(), rgba, options);
        ASSERT_TRUE(session.Run(Playing(-45, 4, valueAroundCenter)).Succeeded());
        const HostImage& result = session.Result();
        ASSERT_EQ(result.transparencyPlanes, 1);
        if (interpolation == 3) Keep(result, "coffee-rgba-around");
        size_t differing = 0;
        for (int32_t r = 0; r < result.rows; ++r)
            for (int32_t c = 0; c < result.cols; ++c) differing += result.PixelAt(r, c)[3] != result.PixelAt(r, c)[0];
        EXPECT_EQ(differing, 0u) << "interpolation " << interpolation;
        EXPECT_NE(result.pixels, rgba.pixels);
    }
}

// The module weights the effect by the selection itself: unselected pixels stay,
// and a half-selected band moves less than the fully selected one.
TEST(EndToEnd, TheSelectionWeightsTheEffect) {
    const HostImage photo = Photo();
    std::vector<uint8_t> selection(size_t(photo.rows) * photo.cols, 0);
    for (int32_t r = 0; r < photo.rows; ++r)
        for (int32_t c = 200; c < photo.cols; ++c) selection[size_t(r) * photo.cols + c] = c < 400 ? 128 : 255;
    FilterSession session(TheModule(), photo, Nearest());
    ASSERT_TRUE(session.SetSelection(selection));
    ASSERT_TRUE(session.Run(Playing(80, 3, valuePondRipples)).Succeeded());
    const HostImage& result = session.Result();
    Keep(result, "coffee-selection-pond");

    FilterSession full(TheModule(), photo, Nearest());
    ASSERT_TRUE(full.Run(Playing(80, 3, valuePondRipples)).Succeeded());
    size_t half = 0, whole = 0, unselected = 0;
    for (int32_t r = 0; r < photo.rows; ++r)
        for (int32_t c = 0; c < photo.cols; ++c) {
            const bool moved = !SamePixel(photo, result, r, c);
            if (c < 200) unselected += moved;
            else if (c < 400) half += moved;
            else whole += moved;
        }
    EXPECT_EQ(unselected, 0u);
    EXPECT_GT(half, 1000u);
    EXPECT_GT(whole, 1000u);
    // At half weight the shift is half: fewer pixels match the unweighted result.
    size_t halfLikeFull = 0, wholeLikeFull = 0;
    for (int32_t r = 0; r < photo.rows; ++r)
        for (int32_t c = 200; c < photo.cols; ++c) {
            const bool same = SamePixel(full.Result(), result, r, c);
            (c < 400 ? halfLikeFull : wholeLikeFull) += same;
        }
    EXPECT_GT(wholeLikeFull, halfLikeFull);
    // Fully selected pixels take the whole effect: exactly the full run's.
    EXPECT_EQ(wholeLikeFull, size_t(photo.rows) * size_t(photo.cols - 400));
}

// A selection of 255 everywhere is the whole image selected: every style and
// interpolation gives exactly the result of the run without a selection.
TEST(EndToEnd, AWholeSelectionGivesTheUnselectedResult) {
    const HostImage photo = Photo();
    const std::vector<uint8_t> everything(size_t(photo.rows) * photo.cols, 255);
    const int16_t kInterpolations[] = {1, 2, 3};
    for (const Style& style : kStyles)
        for (int16_t interpolation : kInterpolations) {
            SCOPED_TRACE(testing::Message() << style.name << ", interpolation " << interpolation);
            SessionOptions options;
            options.interpolation = interpolation;
            FilterSession selected(TheModule(), photo, options);
            ASSERT_TRUE(selected.SetSelection(everything));
            ASSERT_TRUE(selected.Run(Playing(-70, 4, style.code)).Succeeded());
            FilterSession plain(TheModule(), photo, options);
            ASSERT_TRUE(plain.Run(Playing(-70, 4, style.code)).Succeeded());
            EXPECT_TRUE(selected.Result().pixels == plain.Result().pixels);
        }
}

}  // namespace

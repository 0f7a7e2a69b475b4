// The conversion of displayProc's pixel map into screen pixels: gray and RGB,
// transparency over the checkerboard, plain and inverted layer masks, clipping.
#include <gtest/gtest.h>

#include "host/session/display.h"
#include "host/images/image.h"
#include "tests/host/pixel_map.h"

namespace {

// Packs a colour as 0x00RRGGBB, the form the tests expect in ScreenPixels, so Rgb(10, 20, 30) is
// 0x0A141E. The top byte is 0, and whole values are compared, so the conversion has to leave it 0
// as well.
uint32_t Rgb(uint8_t r, uint8_t g, uint8_t b) { return uint32_t(r) << 16 | uint32_t(g) << 8 | b; }
uint32_t Gray(uint8_t v) { return Rgb(v, v, v); }

TEST(DisplayConversion, GrayAndRgbPixels) {
    std::vector<uint8_t> gray = {0, 100, 200, 255};
    std::vector<uint8_t> rgb = {10, 20, 30, 40, 50, 60, 70, 80, 90, 1, 2, 3};
    // RGB with a fourth byte per pixel that is not a colour (a transparency plane
    // not listed as a mask is ignored).
    std::vector<uint8_t> rgbx = {10, 20, 30, 0, 40, 50, 60, 0};
    struct Case {
        const char* name;
        PixelMap map;
        std::vector<uint32_t> want;
    };
    const Case cases[] = {
        {"gray", Map(gray, 2, 2, kModeGray, 1), {Gray(0), Gray(100), Gray(200), Gray(255)}},
        {"rgb", Map(rgb, 2, 2, kModeRGB, 3), {Rgb(10, 20, 30), Rgb(40, 50, 60), Rgb(70, 80, 90), Rgb(1, 2, 3)}},
        {"rgb in four bytes", Map(rgbx, 1, 2, kModeRGB, 4), {Rgb(10, 20, 30), Rgb(40, 50, 60)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenPixels screen;
        std::string error;
        // An ASSERT leaves the whole test, so a failed conversion also skips the cases after it;
        // the trace names the one that failed.
        ASSERT_TRUE(ConvertPixelMap(c.map, c.map.bounds, &screen, &error)) << error;
        EXPECT_EQ(screen.width * screen.height, int32_t(c.want.size()));
        EXPECT_EQ(screen.pixels, c.want);
    }
}

TEST(DisplayConversion, TransparencyOverTheCheckerboard) {
    // One row across two checker squares: opaque, clear, half on light, clear on dark.
    const int cols = kCheckerSide * 2;
    std::vector<uint8_t> pixels(cols * 3, 0);
    for (int c = 0; c < cols; ++c) pixels[c * 3] = 200;  // red 200, green and blue 0
    // Every column not set below stays clear, among them column kCheckerSide, where the second
    // square begins.
    std::vector<uint8_t> alpha(cols, 0);
    alpha[0] = 255;
    alpha[2] = 128;
    PixelMap map = Map(pixels, 1, cols, kModeRGB, 3);
    // The mask only points at alpha, and the map only points at the mask, so both must outlive the
    // conversion.
    PixelMapMask transparency{nullptr, alpha.data(), cols, 1, kMaskKindPlain};
    map.masks = &transparency;
    ScreenPixels screen;
    std::string error;
    ASSERT_TRUE(ConvertPixelMap(map, map.bounds, &screen, &error)) << error;
    EXPECT_EQ(screen.pixels[0], Rgb(200, 0, 0));
    EXPECT_EQ(screen.pixels[1], Gray(kCheckerLight));
    // BlendByte takes the background first, then the colour, then the coverage. Green and blue are
    // 0 in the map, yet light still comes through at coverage 128. Since the expected value uses
    // BlendByte too, this checks what is blended, not how it is rounded.
    EXPECT_EQ(screen.pixels[2], Rgb(BlendByte(kCheckerLight, 200, 128), BlendByte(kCheckerLight, 0, 128),
                                    BlendByte(kCheckerLight, 0, 128)));
    EXPECT_EQ(screen.pixels[kCheckerSide], Gray(kCheckerDark));
}

TEST(DisplayConversion, LayerMasksMultiplyAndInvertedMasksInvert) {
    std::vector<uint8_t> pixels = {50, 50, 50, 50};
    std::vector<uint8_t> transparency = {255, 255, 128, 255};
    std::vector<uint8_t> layer = {255, 0, 255, 255};
    // Inverted, these count as 255, 255, 255, 0. Multiplied with the two plain masks, the coverage
    // by column is 255, 0, 128, 0, so columns 1 and 3 are each hidden by a different mask.
    std::vector<uint8_t> inverted = {0, 0, 0, 255};
    PixelMap map = Map(pixels, 1, 4, kModeGray, 1);
    // The masks form a linked list through their first member, so they are built from last to
    // first: each needs the address of the one after it.
    PixelMapMask third{nullptr, inverted.data(), 4, 1, kMaskKindInverted};
    PixelMapMask second{&third, layer.data(), 4, 1, kMaskKindPlain};
    PixelMapMask first{&second, transparency.data(), 4, 1, kMaskKindPlain};
    map.masks = &first;
    ScreenPixels screen;
    std::string error;
    ASSERT_TRUE(ConvertPixelMap(map, map.bounds, &screen, &error)) << error;
    EXPECT_EQ(screen.pixels[0], Gray(50));  // every mask shows it
    EXPECT_EQ(screen.pixels[1], Gray(kCheckerLight));  // hidden by the layer mask
    EXPECT_EQ(screen.pixels[2], Gray(BlendByte(kCheckerLight, 50, 128)));
    EXPECT_EQ(screen.pixels[3], Gray(kCheckerLight));  // hidden by the inverted mask
}

TEST(DisplayConversion, ClipsTheSourceToTheBounds) {
    std::vector<uint8_t> pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    PixelMap map = Map(pixels, 3, 3, kModeGray, 1);
    ScreenPixels screen;
    std::string error;
    // The rectangle is top, left, bottom, right, with the last two exclusive. Cut to the 3 x 3 map
    // it leaves rows 1 to 2 and columns 1 to 2, which hold 5, 6, 8 and 9.
    ASSERT_TRUE(ConvertPixelMap(map, PixelMapRect{1, 1, 10, 10}, &screen, &error));
    EXPECT_EQ(screen.width, 2);
    EXPECT_EQ(screen.height, 2);
    EXPECT_EQ(screen.pixels, (std::vector<uint32_t>{Gray(5), Gray(6), Gray(8), Gray(9)}));
    // A rectangle with nothing in it is a success, not an error. The same screen is reused, so the
    // four pixels of the previous call must be gone.
    ASSERT_TRUE(ConvertPixelMap(map, PixelMapRect{5, 5, 1, 1}, &screen, &error));
    EXPECT_TRUE(screen.pixels.empty());
}

TEST(DisplayConversion, RefusesMapsItCannotRead) {
    std::vector<uint8_t> pixels(12);
    struct Case {
        const char* name;
        PixelMap map;
    };
    PixelMap badVersion = Map(pixels, 2, 2, kModeGray, 1);
    badVersion.version = 2;
    // One row of three pixels at four bytes each uses exactly the 12 bytes, which leaves the mode
    // as the reason to refuse.
    PixelMap cmyk = Map(pixels, 1, 3, 4, 4);
    PixelMap noPixels = Map(pixels, 2, 2, kModeGray, 1);
    noPixels.baseAddr = nullptr;
    PixelMap narrow = Map(pixels, 2, 2, kModeRGB, 2);
    PixelMapMask empty{nullptr, nullptr, 2, 1, kMaskKindPlain};
    PixelMap emptyMask = Map(pixels, 2, 2, kModeGray, 1);
    emptyMask.masks = &empty;
    // The cases copy the maps, but the copied masks pointer still leads to the local mask, which
    // lives until the test ends.
    const Case cases[] = {{"version 2", badVersion}, {"mode 4", cmyk}, {"no pixels", noPixels},
                          {"two bytes for RGB", narrow}, {"a mask without data", emptyMask}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenPixels screen;
        // Fresh for each case, so a message from an earlier refusal cannot pass for this one.
        std::string error;
        EXPECT_FALSE(ConvertPixelMap(c.map, c.map.bounds, &screen, &error));
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace

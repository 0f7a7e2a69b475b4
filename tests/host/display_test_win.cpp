// displayProc drawing a known pixel map into a memory device context.
#include <windows.h>

#include <gtest/gtest.h>

#include "host/session/display.h"
#include "host/session/display_win.h"
#include "host/images/image.h"
#include "tests/host/pixel_map.h"

namespace {

// A 32-bit top-down bitmap selected into a memory device context, filled with one colour.
struct MemoryCanvas {
    HDC dc = CreateCompatibleDC(nullptr);
    // Points into the bitmap's own memory, so it is valid only until the bitmap is deleted.
    uint32_t* bits = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ previous = nullptr;
    int width, height;

    MemoryCanvas(int w, int h, uint32_t fill) : width(w), height(h) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = w;
        // A negative height makes the rows run top-down, so row 0 comes first in memory. With
        // 32-bit pixels the rows need no padding, which lets At use row * width + col.
        info.bmiHeader.biHeight = -h;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* memory = nullptr;
        bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &memory, nullptr, 0);
        bits = static_cast<uint32_t*>(memory);
        previous = SelectObject(dc, bitmap);
        for (int i = 0; i < w * h; ++i) bits[i] = fill;
    }
    ~MemoryCanvas() {
        // The bitmap has to be out of the device context before it can be deleted, so the original
        // object goes back in first.
        SelectObject(dc, previous);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    uint32_t At(int row, int col) const {
        // GDI may hold drawing calls in a batch; flushing finishes them before the memory is read
        // directly. The mask then drops the fourth byte, which carries no colour.
        GdiFlush();
        return bits[row * width + col] & 0xFFFFFF;
    }
};

TEST(DisplayProc, DrawsAtTheDestinationAndNothingElse) {
    // A 2 x 3 RGB map whose second row has a transparency of 0 in its middle pixel.
    std::vector<uint8_t> pixels = {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30, 40, 50, 60, 70, 80, 90};
    std::vector<uint8_t> alpha = {255, 255, 255, 255, 0, 255};
    PixelMapMask transparency{nullptr, alpha.data(), 3, 1, kMaskKindPlain};
    PixelMap map = Map(pixels, 2, 3, kModeRGB, 3);
    map.masks = &transparency;

    MemoryCanvas canvas(8, 6, 0x123456);
    ASSERT_NE(canvas.bits, nullptr);
    // The destination is given as row, then column. The map covers rows 2 to 3 and columns 4 to 6,
    // which leaves untouched canvas on all four sides.
    EXPECT_EQ(DrawPixelMap(&map, &map.bounds, 2, 4, canvas.dc), 0);
    EXPECT_EQ(canvas.At(2, 4), 0xFF0000u);
    EXPECT_EQ(canvas.At(2, 5), 0x00FF00u);
    EXPECT_EQ(canvas.At(2, 6), 0x0000FFu);
    EXPECT_EQ(canvas.At(3, 4), 0x0A141Eu);
    EXPECT_EQ(canvas.At(3, 5), uint32_t(kCheckerLight) * 0x010101u);  // transparent: the checkerboard
    EXPECT_EQ(canvas.At(3, 6), 0x46505Au);
    // Around the destination nothing changed.
    int changed = 0;
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 8; ++c)
            changed += (r < 2 || r > 3 || c < 4 || c > 6) && canvas.At(r, c) != 0x123456u;
    EXPECT_EQ(changed, 0);
}

TEST(DisplayProc, GrayMapWithinASourceRectangle) {
    std::vector<uint8_t> pixels = {0, 50, 100, 150};
    PixelMap map = Map(pixels, 2, 2, kModeGray, 1);
    MemoryCanvas canvas(4, 4, 0);
    // Selects only the second row, 100 and 150. Its corner lands on the destination point, so 100
    // appears in canvas row 0, not row 1.
    const PixelMapRect bottomRow{1, 0, 2, 2};
    EXPECT_EQ(DrawPixelMap(&map, &bottomRow, 0, 0, canvas.dc), 0);
    EXPECT_EQ(canvas.At(0, 0), 100u * 0x010101u);
    EXPECT_EQ(canvas.At(0, 1), 150u * 0x010101u);
    // One source row was drawn, so the next canvas row keeps its fill.
    EXPECT_EQ(canvas.At(1, 0), 0u);
}

TEST(DisplayProc, RefusesWhatItCannotDraw) {
    std::vector<uint8_t> pixels(4);
    PixelMap map = Map(pixels, 2, 2, 9, 1);
    MemoryCanvas canvas(2, 2, 0x010203);
    EXPECT_EQ(DrawPixelMap(&map, &map.bounds, 0, 0, canvas.dc), -1);
    EXPECT_EQ(DrawPixelMap(&map, &map.bounds, 0, 0, nullptr), -1);
    EXPECT_EQ(DrawPixelMap(nullptr, &map.bounds, 0, 0, canvas.dc), -1);
    // Checked after all three refusals: none of them may have painted over the fill.
    EXPECT_EQ(canvas.At(0, 0), 0x010203u);
}

}  // namespace

/*
 * Turns a rectangle of a pixel map into packed 32-bit screen pixels. The map's version, mode,
 * layout and masks are checked first, and nothing is written to the result until they pass. Then
 * each pixel's masks are combined into one opacity, which blends its colour over a checkerboard.
 */
#include "host/session/display.h"

#include <algorithm>

#include "host/images/image.h"

bool ConvertPixelMap(const PixelMap& map, const PixelMapRect& source, ScreenPixels* screen,
                     std::string* error) {
    const int32_t colourPlanes = map.imageMode == kModeGray ? 1 : map.imageMode == kModeRGB ? 3 : 0;
    if (map.version != 1) {
        *error = "pixel map version " + std::to_string(map.version) + " is not 1";
        return false;
    }
    if (colourPlanes == 0) {
        *error = "image mode " + std::to_string(map.imageMode) + " cannot be shown";
        return false;
    }
    // The last plane's byte must lie inside the pixel: RGB with planeBytes 1 needs colBytes of at
    // least (3 - 1) * 1 + 1 = 3, gray needs 1.
    if (!map.baseAddr || map.planeBytes < 1 || map.colBytes < (colourPlanes - 1) * map.planeBytes + 1) {
        *error = "the pixel map holds no pixels of its mode";
        return false;
    }
    for (const PixelMapMask* mask = map.masks; mask; mask = mask->next) {
        if (!mask->maskData) {
            *error = "a mask of the pixel map has no data";
            return false;
        }
    }

    const PixelMapRect& b = map.bounds;
    const int32_t top = std::max(source.top, b.top), left = std::max(source.left, b.left);
    const int32_t bottom = std::min(source.bottom, b.bottom), right = std::min(source.right, b.right);
    // Rectangles that do not overlap give a negative difference; it becomes 0, and the call
    // succeeds with no pixels.
    screen->width = std::max(right - left, 0);
    screen->height = std::max(bottom - top, 0);
    screen->pixels.assign(size_t(screen->width) * size_t(screen->height), 0);

    const auto* base = static_cast<const uint8_t*>(map.baseAddr);
    uint32_t* out = screen->pixels.data();
    for (int32_t row = top; row < bottom; ++row) {
        const int32_t r = row - b.top;
        const uint8_t* pixel = base + intptr_t(r) * map.rowBytes + intptr_t(left - b.left) * map.colBytes;
        for (int32_t col = left; col < right; ++col, pixel += map.colBytes) {
            const int32_t c = col - b.left;
            uint8_t alpha = 255;
            for (const PixelMapMask* mask = map.masks; mask; mask = mask->next) {
                const uint8_t m = static_cast<const uint8_t*>(mask->maskData)[intptr_t(r) * mask->rowBytes +
                                                                              intptr_t(c) * mask->colBytes];
                // In an inverted mask, a byte of 255 contributes 0 and a byte of 0 contributes
                // 255.
                alpha = MulBytes(alpha, mask->maskKind == kMaskKindInverted ? 255 - m : m);
            }
            // Squares are counted from the clipped corner: on the top row, columns 0 to 7 are
            // light and 8 to 15 dark.
            const bool light = ((row - top) / kCheckerSide + (col - left) / kCheckerSide) % 2 == 0;
            const uint8_t back = light ? kCheckerLight : kCheckerDark;
            uint32_t value = 0;
            for (int32_t k = 0; k < 3; ++k) {
                const uint8_t colour = pixel[colourPlanes == 1 ? 0 : k * map.planeBytes];
                // The first plane ends up highest: blended bytes 0x12, 0x34, 0x56 give 0x00123456.
                // Gray reads the same byte three times.
                value = value << 8 | BlendByte(back, colour, alpha);
            }
            *out++ = value;
        }
    }
    return true;
}

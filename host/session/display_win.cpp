/*
 * Draws part of a pixel map into a device context: the part is converted to 32-bit pixels in
 * memory, then sent in one GDI call, and the outcome is returned as a number, without the
 * conversion's reason text.
 */
#include <windows.h>

#include <new>

#include "host/session/display.h"
#include "host/session/display_win.h"

int16_t DrawPixelMap(const PixelMap* map, const PixelMapRect* sourceRect, int32_t dstRow,
                     int32_t dstCol, void* deviceContext) {
    if (!map || !sourceRect || !deviceContext) return -1;
    ScreenPixels screen;
    std::string error;
    try {
        if (!ConvertPixelMap(*map, *sourceRect, &screen, &error)) return -1;
    } catch (const std::bad_alloc&) {
        return -108;
    }
    // The rectangle misses the map's bounds: nothing to draw counts as drawn.
    if (screen.width == 0 || screen.height == 0) return 0;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = screen.width;
    info.bmiHeader.biHeight = -screen.height;  // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    const int drawn = SetDIBitsToDevice(static_cast<HDC>(deviceContext), dstCol, dstRow,
                                        DWORD(screen.width), DWORD(screen.height), 0, 0, 0,
                                        UINT(screen.height), screen.pixels.data(), &info,
                                        DIB_RGB_COLORS);
    // The GDI call returns the number of scan lines set, so 0 means failure.
    return drawn > 0 ? 0 : -1;
}

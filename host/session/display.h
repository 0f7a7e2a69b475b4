// Turning the pixel map that the module hands to displayProc into 32-bit screen
// pixels: gray and RGB modes, the transparency plane and plain layer masks as
// opacity, inverted layer masks as inverted opacity, composited over a
// checkerboard.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "boundary/host_block.h"

// The checkerboard behind transparent pixels: squares of this side, light and dark.
constexpr int32_t kCheckerSide = 8;
constexpr uint8_t kCheckerLight = 0xFF;
constexpr uint8_t kCheckerDark = 0xCC;

struct ScreenPixels {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;  // top-down rows, 0x00RRGGBB
};

// Converts the part `source` of `map` (clipped to the map's bounds). False, with a
// reason, for a map it cannot read (unknown version or mode, missing pixels, too
// few bytes per pixel for the mode). Throws std::bad_alloc.
bool ConvertPixelMap(const PixelMap& map, const PixelMapRect& source, ScreenPixels* screen,
                     std::string* error);

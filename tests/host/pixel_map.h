// Pixel maps for the display tests.
#pragma once

#include <cstdint>
#include <vector>

#include "boundary/host_block.h"

// A pixel map over `pixels` with bounds (0, 0, rows, cols), one byte a plane.
inline PixelMap Map(std::vector<uint8_t>& pixels, int32_t rows, int32_t cols, int32_t mode,
                    int32_t colBytes) {
    PixelMap map{};
    map.version = 1;
    map.bounds = PixelMapRect{0, 0, rows, cols};
    map.imageMode = mode;
    map.rowBytes = cols * colBytes;
    map.colBytes = colBytes;
    map.planeBytes = 1;
    map.baseAddr = pixels.data();
    return map;
}

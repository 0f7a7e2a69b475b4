// Test pictures whose bytes tell where they come from.
#pragma once

#include <cstdint>

#include "host/images/image.h"

// Plane k of pixel (r, c) of a PatternImage.
inline uint8_t PatternByte(int32_t r, int32_t c, int k) { return uint8_t(r * 7 + c * 3 + k * 50); }

// An image of PatternBytes, with the mask planes asked for added behind its planes.
inline HostImage PatternImage(int32_t rows, int32_t cols, int16_t colour, int16_t alpha,
                              int16_t layerMasks = 0, int16_t invertedMasks = 0) {
    HostImage image = MakeImage(rows, cols, colour, alpha);
    image = WithMaskPlanes(image, layerMasks, invertedMasks);
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < cols; ++c)
            for (int k = 0; k < image.Planes(); ++k) image.PixelAt(r, c)[k] = PatternByte(r, c, k);
    return image;
}

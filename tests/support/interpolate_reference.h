// The resampler as the library first had it, one sample at a time and every tap
// clamped to the input, with none of its faster loops: the slow reference that the
// library's calls are compared with, byte for byte.
#pragma once

#include <cstdint>

#include "boundary/support.h"

namespace reference {

// Interpolate2D's arguments and result: one output plane sampled from one input
// plane at the positions of the map.
void Interpolate2D(const SourcePoint* map, const uint8_t* input, uint8_t* output, int32_t rows, int32_t cols,
                   int32_t inStride, int32_t inPlanes, int32_t outStride, int32_t outPlanes, HostRect inBounds,
                   int16_t method);

}  // namespace reference

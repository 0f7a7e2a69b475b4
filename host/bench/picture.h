// The benchmark's picture.
#pragma once

#include <cstdint>

#include "host/images/image.h"

// A sky-like gradient, soft round shapes, hard-edged blocks and fine grain, RGB.
// The same bytes on every machine and in every build.
HostImage MakeBenchImage(int32_t rows, int32_t cols);

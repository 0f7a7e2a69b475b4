// Binary PGM (P5) and PPM (P6), read and written by the host itself so that 16-bit
// samples (big-endian) and short files are handled exactly.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "host/images/image.h"

// Decodes the whole file `bytes` (starting "P5" or "P6"). False, with a reason not
// naming the file, when its header is damaged, it is truncated or a side is over
// `largestSide` (checked before anything is allocated).
bool ReadPnm(const std::vector<uint8_t>& bytes, HostImage* image, std::string* reason,
             int32_t largestSide = kLargestImageSide);

// Writes the colour planes of `image` to `file`, row by row: `outColor` 1 for PGM,
// 3 for PPM (gray repeated into RGB). False when a row could not be written.
bool WritePnm(std::FILE* file, const HostImage& image, int outColor);

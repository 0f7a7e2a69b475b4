// The request protocol, the host's side: checking what the module asks for and
// delivering it. A request names a rectangle, a plane range and a sampling rate;
// at rate n the rectangle is in sampled coordinates, sampled pixel (r, c) being
// image pixel (r n, c n) of a sampled image ceil(rows / n) by ceil(cols / n).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "boundary/host_block.h"

// Interleaved 8-bit planes, as the host holds an image or a selection.
struct PlaneView {
    uint8_t* data = nullptr;
    int32_t rows = 0;
    int32_t cols = 0;
    int16_t planes = 0;
};

struct PlaneRequest {
    HostRect rect{};
    int16_t firstPlane = 0;
    int16_t lastPlane = 0;  // inclusive
    Fixed rate = kFixedOne;
};

inline bool RectIsEmpty(const HostRect& r) { return r.bottom <= r.top || r.right <= r.left; }

// Whether `request` asks for pixels that `image` has: a whole rate of 1.0 or more,
// a rectangle inside the sampled image, a plane range inside the pixel. An empty
// rectangle asks for nothing and always passes. A one-line reason when not.
bool CheckRequest(const char* what, const PlaneRequest& request, const PlaneView& image,
                  std::string* reason);

// A copy the host delivered in place of a pointer: what it covers and its bytes
// (packed rows: width x planes bytes).
struct DeliveredCopy {
    bool used = false;
    PlaneRequest request;
    std::vector<uint8_t> bytes;
};

// Delivers a checked, non-empty request of `image`: a pointer into it when
// `allowPointer` and the layout matches (rate 1, every plane of the pixel), else a
// copy into `copy`. Sets *data and *stride. Throws std::bad_alloc.
void DeliverRequest(const PlaneRequest& request, const PlaneView& image, bool allowPointer,
                    DeliveredCopy* copy, void** data, int32_t* stride);

// Writes a delivered copy back into `image` at the pixels it came from.
void CommitCopy(const DeliveredCopy& copy, const PlaneView& image);

/*
 * Turns a rectangle, plane range and sampling rate into addresses in an interleaved 8-bit image.
 * CheckRequest has to pass first, because DeliverRequest and CommitCopy compute addresses without
 * testing bounds. DeliverRequest hands out either a pointer into the image or a packed copy, and
 * CommitCopy later scatters that copy back. Both walk the image through ForEachRow, so bytes
 * return to the places they were taken from.
 */
#include "host/session/requests.h"

#include <algorithm>
#include <cstring>

namespace {

std::string RectText(const HostRect& r) {
    return "(" + std::to_string(r.top) + ", " + std::to_string(r.left) + ", " +
           std::to_string(r.bottom) + ", " + std::to_string(r.right) + ")";
}

// Division rounded up, so a partial last step still counts: 101 rows at rate 2 give 51 sampled
// rows, the last being image row 100.
int32_t Sampled(int32_t size, int32_t rate) { return (size + rate - 1) / rate; }

// Calls `visit(imagePixel, row, width, step)` for each row of the request: the
// address of the row's first requested byte in the image, the row's index in the
// request, its width in pixels, and the bytes between two sampled pixels.
template <typename RowFn>
void ForEachRow(const PlaneRequest& request, const PlaneView& image, RowFn visit) {
    const size_t rate = size_t(request.rate >> 16);
    const size_t planes = size_t(image.planes);
    const int32_t width = request.rect.right - request.rect.left;
    // The casts to size_t rely on a checked request: a negative left or top would become a huge
    // offset.
    const size_t imageCol = size_t(request.rect.left) * rate;
    for (int32_t r = request.rect.top; r < request.rect.bottom; ++r) {
        const size_t imageRow = size_t(r) * rate;
        // With 100 columns, 3 planes, rate 2, left 5, first plane 1 and r = 4, the offset is (8 *
        // 100 + 10) * 3 + 1 = 2431, and the step between samples is 6 bytes.
        uint8_t* pixel = image.data + (imageRow * size_t(image.cols) + imageCol) * planes +
                         size_t(request.firstPlane);
        visit(pixel, r - request.rect.top, width, planes * rate);
    }
}

// lastPlane is inclusive, hence the + 1: ten pixels of planes 0 to 1 take 20 bytes.
size_t PackedRowBytes(const PlaneRequest& request) {
    return size_t(request.rect.right - request.rect.left) *
           size_t(request.lastPlane - request.firstPlane + 1);
}

}  // namespace

bool CheckRequest(const char* what, const PlaneRequest& request, const PlaneView& image,
                  std::string* reason) {
    // Passing here leaves the rate and planes unchecked, so an empty request must not go on to
    // DeliverRequest.
    if (RectIsEmpty(request.rect)) return true;
    // The low 16 bits are the fraction: 1.5 is 0x18000 and is refused. Testing this first also
    // keeps the divisor in Sampled at 1 or more.
    if (request.rate < kFixedOne || (request.rate & 0xFFFF) != 0) {
        *reason = std::string(what) + " rate " + std::to_string(request.rate / 65536.0) +
                  " is not a whole rate of 1.0 or more";
        return false;
    }
    const int32_t rate = request.rate >> 16;
    const int32_t rows = Sampled(image.rows, rate), cols = Sampled(image.cols, rate);
    const HostRect& r = request.rect;
    if (r.top < 0 || r.left < 0 || r.bottom > rows || r.right > cols) {
        *reason = std::string(what) + " rectangle " + RectText(r) + " lies outside the " +
                  std::to_string(rows) + " x " + std::to_string(cols) + " image" +
                  (rate > 1 ? " sampled at rate " + std::to_string(rate) : std::string());
        return false;
    }
    if (request.firstPlane < 0 || request.lastPlane < request.firstPlane ||
        request.lastPlane >= image.planes) {
        *reason = std::string(what) + " planes " + std::to_string(request.firstPlane) + " to " +
                  std::to_string(request.lastPlane) + " are not within the image's planes 0 to " +
                  std::to_string(image.planes - 1);
        return false;
    }
    return true;
}

void DeliverRequest(const PlaneRequest& request, const PlaneView& image, bool allowPointer,
                    DeliveredCopy* copy, void** data, int32_t* stride) {
    const int32_t rate = request.rate >> 16;
    const int16_t count = int16_t(request.lastPlane - request.firstPlane + 1);
    // A count equal to the image's planes means a checked request starts at plane 0, so the
    // pointer needs no plane offset. The stride is then a full image row, not the width of the
    // rectangle.
    if (allowPointer && rate == 1 && count == image.planes) {
        copy->used = false;
        *data = image.data + (size_t(request.rect.top) * size_t(image.cols) + size_t(request.rect.left)) *
                                 size_t(image.planes);
        *stride = image.cols * image.planes;
        return;
    }
    const int32_t width = request.rect.right - request.rect.left;
    const int32_t height = request.rect.bottom - request.rect.top;
    copy->used = true;
    // CommitCopy gets no request of its own; it finds the pixels again from this one.
    copy->request = request;
    copy->bytes.resize(size_t(width) * size_t(height) * size_t(count));
    uint8_t* packed = copy->bytes.data();
    const size_t rowBytes = PackedRowBytes(request);
    ForEachRow(request, image, [&](const uint8_t* pixel, int32_t r, int32_t w, size_t step) {
        uint8_t* out = packed + size_t(r) * rowBytes;
        for (int32_t c = 0; c < w; ++c, pixel += step, out += count) std::memcpy(out, pixel, size_t(count));
    });
    *data = copy->bytes.data();
    *stride = width * count;
}

// Only the sampled pixels and requested planes are written; at rate 2 the pixels in between keep
// their values. A direct delivery has nothing to write back. The image must have the same layout
// as at delivery.
void CommitCopy(const DeliveredCopy& copy, const PlaneView& image) {
    if (!copy.used) return;
    const size_t count = size_t(copy.request.lastPlane - copy.request.firstPlane + 1);
    const size_t rowBytes = PackedRowBytes(copy.request);
    ForEachRow(copy.request, image, [&](uint8_t* pixel, int32_t r, int32_t w, size_t step) {
        const uint8_t* in = copy.bytes.data() + size_t(r) * rowBytes;
        for (int32_t c = 0; c < w; ++c, pixel += step, in += count) std::memcpy(pixel, in, count);
    });
}

/*
 * Builds and copies interleaved 8-bit images, and words the refusal of one that is too large. Both
 * copy functions first give the target its shape and storage, then hand raw pixel pointers to the
 * parallel copier: one returns when the bytes are there, the other returns the copy still under
 * way. Adding mask planes rebuilds the pixels one by one, because the plane order puts new planes
 * between old ones.
 */
#include "host/images/image.h"

#include <algorithm>

std::string SideLimitReason(int64_t width, int64_t height, int32_t largestSide) {
    const auto shown = [](int64_t side) {
        return side >= int64_t(1) << 40 ? std::string("more than a trillion") : std::to_string(side);
    };
    const std::string size = "is " + shown(width) + " x " + shown(height) + " pixels: ";
    // A limit below 32767 can only be the filter's own; at 32767 the host's format is what
    // refuses.
    if (largestSide < kLargestImageSide)
        return size + "the filter takes at most " + std::to_string(largestSide) +
               " on a side (--rect chooses a part of a larger image)";
    return size + "the host takes at most " + std::to_string(largestSide) + " on a side";
}

HostImage MakeImage(int32_t rows, int32_t cols, int16_t colorPlanes, int16_t transparencyPlanes,
                    uint8_t fill) {
    HostImage image;
    image.rows = rows;
    image.cols = cols;
    image.colorPlanes = colorPlanes;
    image.transparencyPlanes = transparencyPlanes;
    // Planes() reads the counts set just above, so they must come first. Widening each factor
    // keeps the product out of 32-bit int arithmetic.
    image.pixels.assign(size_t(rows) * size_t(cols) * size_t(image.Planes()), fill);
    return image;
}

namespace {

// `to` with the shape of `from`, its bytes still to be copied.
void TakeShape(const HostImage& from, HostImage* to) {
    if (to->pixels.size() != from.pixels.size()) {
        // Releasing the old block first means the two never coexist and no old bytes are moved
        // into the new one.
        to->pixels = PixelBytes();
        to->pixels.resize(from.pixels.size());  // unfilled: the copy is its first write
    }
    to->rows = from.rows;
    to->cols = from.cols;
    to->colorPlanes = from.colorPlanes;
    to->transparencyPlanes = from.transparencyPlanes;
    to->layerMasks = from.layerMasks;
    to->invertedMasks = from.invertedMasks;
}

}  // namespace

void CopyImage(const HostImage& from, HostImage* to) {
    TakeShape(from, to);
    CopyInParallel(from.pixels.data(), to->pixels.data(), from.pixels.size());
}

std::unique_ptr<BegunCopy> BeginImageCopy(const HostImage& from, HostImage* to) {
    TakeShape(from, to);
    return std::make_unique<BegunCopy>(from.pixels.data(), to->pixels.data(), from.pixels.size());
}

HostImage WithMaskPlanes(const HostImage& image, int16_t layerMasks, int16_t invertedMasks) {
    HostImage extended = image;
    extended.layerMasks = int16_t(image.layerMasks + layerMasks);
    extended.invertedMasks = int16_t(image.invertedMasks + invertedMasks);
    const size_t count = size_t(image.rows) * size_t(image.cols);
    const size_t oldPlanes = size_t(image.Planes());
    const size_t newPlanes = size_t(extended.Planes());
    extended.pixels.assign(count * newPlanes, 0);
    for (size_t i = 0; i < count; ++i) {
        uint8_t* out = extended.pixels.data() + i * newPlanes;
        std::copy_n(image.pixels.data() + i * oldPlanes, oldPlanes, out);
        // The new layer masks sit before the (old and new) inverted masks.
        const size_t oldInverted = size_t(image.invertedMasks);
        const size_t layerEnd = oldPlanes - oldInverted;
        // With 6 old planes, one of them inverted, and one mask of each kind added, layerEnd is 5.
        // The copy above left the old inverted byte at 5; this puts it at 6, then 255 overwrites 5
        // and 0 fills 7.
        std::copy_n(image.pixels.data() + i * oldPlanes + layerEnd, oldInverted,
                    out + layerEnd + size_t(layerMasks));
        std::fill_n(out + layerEnd, size_t(layerMasks), uint8_t(255));
        std::fill_n(out + layerEnd + size_t(layerMasks) + oldInverted, size_t(invertedMasks),
                    uint8_t(0));
    }
    return extended;
}

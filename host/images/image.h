// The host's image: one layer of interleaved 8-bit planes, in the order the filter
// block counts them: the colour planes (1 gray or 3 RGB), then the transparency
// plane, the layer masks and the inverted layer masks.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/images/parallel_copy.h"

// The host's image-mode codes, as the filter block's imageMode carries them.
constexpr int16_t kModeGray = 1;
constexpr int16_t kModeRGB = 3;

// Allocates an image's bytes without writing them: a copy or a decoder fills
// them, and first writes of fresh memory cost a page fault each, which a copy on
// several threads shares out. Otherwise the standard allocator.
template <class T>
struct UnfilledAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UnfilledAllocator<U>;
    };
    UnfilledAllocator() = default;
    template <class U>
    UnfilledAllocator(const UnfilledAllocator<U>&) noexcept {}
    // A value-initialised element is left as the allocation gives it.
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};
using PixelBytes = std::vector<uint8_t, UnfilledAllocator<uint8_t>>;

// The largest side the filter block can describe (its sizes are int16).
constexpr int32_t kLargestImageSide = 32767;

// Why an image of `width` x `height` pixels is refused when `largestSide` is the
// most a side may have ("is W x H pixels: the host takes at most ..."); the
// filter's own limit is named as the filter's.
std::string SideLimitReason(int64_t width, int64_t height, int32_t largestSide);

// The 8-bit sample nearest to `sample` of a file whose samples run to `maxval`:
// the one rule of every reader for samples of more than 8 bits.
inline uint8_t NearestByte(uint32_t sample, uint32_t maxval) {
    return uint8_t((uint64_t(std::min(sample, maxval)) * 255 + maxval / 2) / maxval);
}

struct HostImage {
    int32_t rows = 0;
    int32_t cols = 0;
    int16_t colorPlanes = 0;         // 1 or 3
    int16_t transparencyPlanes = 0;  // 0 or 1
    int16_t layerMasks = 0;
    int16_t invertedMasks = 0;
    PixelBytes pixels;               // rows x cols pixels of Planes() bytes, row-major
    bool reducedFrom16Bits = false;  // read from a file of 16-bit samples

    int16_t Planes() const {
        return int16_t(colorPlanes + transparencyPlanes + layerMasks + invertedMasks);
    }
    int16_t Mode() const { return colorPlanes == 1 ? kModeGray : kModeRGB; }
    int32_t RowBytes() const { return cols * Planes(); }
    bool Empty() const { return rows <= 0 || cols <= 0; }

    uint8_t* PixelAt(int32_t row, int32_t col) {
        return pixels.data() + (size_t(row) * size_t(cols) + size_t(col)) * size_t(Planes());
    }
    const uint8_t* PixelAt(int32_t row, int32_t col) const {
        return pixels.data() + (size_t(row) * size_t(cols) + size_t(col)) * size_t(Planes());
    }
};

// An image of the given shape, every byte `fill`. Throws std::bad_alloc.
HostImage MakeImage(int32_t rows, int32_t cols, int16_t colorPlanes, int16_t transparencyPlanes,
                    uint8_t fill = 0);

// Makes `to` a copy of `from`, in the storage `to` already has when it is of the
// same size (the bytes copied on several threads), else in new storage. Throws
// std::bad_alloc.
void CopyImage(const HostImage& from, HostImage* to);
// The same copy, made on the copy's threads while the caller goes on: `to` has its
// shape at once and its bytes once the returned copy is finished (BegunCopy).
// Neither image may change or go before that. Throws std::bad_alloc.
std::unique_ptr<BegunCopy> BeginImageCopy(const HostImage& from, HostImage* to);

// A copy of `image` with `layerMasks` layer-mask planes (255: fully shown) and
// `invertedMasks` inverted-mask planes (0: fully shown) appended to each pixel.
HostImage WithMaskPlanes(const HostImage& image, int16_t layerMasks, int16_t invertedMasks);

// a x b / 255 to the nearest integer, for 8-bit a and b.
inline uint8_t MulBytes(uint32_t a, uint32_t b) {
    return uint8_t((a * b * 0x10101u + 0x800000u) >> 24);
}

// `back` and `front` through the weight m (0 keeps back, 255 gives front).
inline uint8_t BlendByte(uint8_t back, uint8_t front, uint8_t m) {
    return uint8_t(MulBytes(255u - m, back) + MulBytes(m, front));
}

// The filter's output, pinned: whole runs of the real module through the host, on
// fixed images, each reduced to a checksum of the result's bytes. Speed work on the
// kernels, the resampler, the pool or the host's delivery must leave every byte as
// it is, whatever the worker count; a changed checksum names the case that moved.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "boundary/entry.h"
#include "boundary/support.h"
#include "host/session/session.h"
#include "params/params.h"

namespace {

// A picture with smooth slopes (the interpolation weights show in them), fine
// noise (every tap shows in it) and hard edges, different in every plane.
HostImage PinnedImage(int32_t rows, int32_t cols, int16_t colour, int16_t alpha) {
    HostImage image = MakeImage(rows, cols, colour, alpha);
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < cols; ++c)
            for (int k = 0; k < image.Planes(); ++k) {
                uint32_t noise = uint32_t(r) * 0x9E3779B1u ^ uint32_t(c) * 0x85EBCA77u ^ uint32_t(k) * 0xC2B2AE3Du;
                noise ^= noise >> 15;
                noise *= 0x2C1B3C6Du;
                noise ^= noise >> 13;
                const int32_t slope = (r * (2 + k) + c * (3 - k)) / 3;
                const int32_t edge = ((r / 37 + c / 53) & 1) ? 60 : 0;
                image.PixelAt(r, c)[k] = uint8_t(slope + edge + int32_t(noise & 15));
            }
    return image;
}

// A selection with a soft edge, full, partial and empty parts.
std::vector<uint8_t> PinnedSelection(int32_t rows, int32_t cols) {
    std::vector<uint8_t> mask(size_t(rows) * size_t(cols));
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < cols; ++c) {
            const int32_t ramp = (c - cols / 4) * 255 / (cols / 2);
            mask[size_t(r) * size_t(cols) + size_t(c)] = uint8_t(ramp < 0 ? 0 : ramp > 255 ? 255 : ramp);
        }
    return mask;
}

// FNV-1a, 64 bits.
template <class Bytes>
uint64_t Checksum(const Bytes& bytes) {
    uint64_t hash = 0xCBF29CE484222325ull;
    for (uint8_t b : bytes) hash = (hash ^ b) * 0x100000001B3ull;
    return hash;
}

enum Style : uint32_t { kAround = valueAroundCenter, kOut = valueOutFromCenter, kPond = valuePondRipples };

struct PinnedCase {
    const char* name;
    int32_t rows, cols;
    int16_t alpha;            // a transparency plane beside RGB
    bool selection;
    HostRect rect;            // empty: the whole image
    uint32_t style;
    int32_t interpolation;    // the host's "intp": 1 nearest, 2 bilinear, 3 bicubic
    int32_t amount, ridges;
    uint64_t checksum;
};

// 300 x 520 walks tiles of 256 and 44 rows by 256, 256 and 8 columns; wider than
// high, so rows are stretched.
const PinnedCase kCases[] = {
    {"around nearest", 300, 520, 0, false, {}, kAround, 1, 50, 5, 0xb1ffbd6d0f4ef1c3ull},
    {"around bilinear", 300, 520, 0, false, {}, kAround, 2, 50, 5, 0x962b437841199dc9ull},
    {"around bicubic", 300, 520, 0, false, {}, kAround, 3, 50, 5, 0xf1b77d5b6ca2c9c0ull},
    {"out nearest", 300, 520, 0, false, {}, kOut, 1, 50, 5, 0x61c3907010221101ull},
    {"out bilinear", 300, 520, 0, false, {}, kOut, 2, 50, 5, 0x4fa9680bc0322319ull},
    {"out bicubic", 300, 520, 0, false, {}, kOut, 3, 50, 5, 0xfcd2f03770a6e53full},
    {"pond nearest", 300, 520, 0, false, {}, kPond, 1, 50, 5, 0x6e77061c48948d24ull},
    {"pond bilinear", 300, 520, 0, false, {}, kPond, 2, 50, 5, 0x083287645bf04662ull},
    {"pond bicubic", 300, 520, 0, false, {}, kPond, 3, 50, 5, 0x9975a507fdcddca6ull},
    // Sources far outside the image: the resampler's clamped paths.
    {"out inward, bicubic", 300, 520, 0, false, {}, kOut, 3, -100, 3, 0xbffb7098cca535cfull},
    {"pond strong, bilinear", 300, 520, 0, false, {}, kPond, 2, 100, 2, 0x15ff8737728a7b89ull},
    // Taller than wide: columns are stretched.
    {"around tall, bicubic", 410, 190, 0, false, {}, kAround, 3, -70, 9, 0xb9fd82247df0db6aull},
    // The selection weights the effect inside the module (255 as the whole effect).
    {"around selection, bilinear", 300, 520, 0, true, {}, kAround, 2, 50, 5, 0xedb490f5e758ee6cull},
    {"out selection, bicubic", 300, 520, 0, true, {}, kOut, 3, 50, 5, 0x58a4d660d8f1c52dull},
    {"pond selection, nearest", 300, 520, 0, true, {}, kPond, 1, 50, 5, 0x8f0420e0a86f14e9ull},
    // Four planes; a filter rectangle inside the image.
    {"rgba rect, bilinear", 300, 520, 1, false, {20, 30, 290, 500}, kPond, 2, 40, 7, 0x6b0ed03d9d1c6db3ull},
    {"rgba rect, bicubic", 300, 520, 1, false, {20, 30, 290, 500}, kAround, 3, 40, 7, 0xc4ead393e0458a97ull},
    // A side above 5792 pixels: radii beyond 16 bits.
    {"wide around, bilinear", 6, 6000, 0, false, {}, kAround, 2, 80, 12, 0xd418035a62e7713bull},
    {"wide out, nearest", 6, 6000, 0, false, {}, kOut, 1, 80, 12, 0xe21dd617c3710595ull},
};

uint64_t RunCase(const PinnedCase& c) {
    SessionOptions options;
    options.interpolation = c.interpolation;
    FilterSession session(ENTRYPOINT1, PinnedImage(c.rows, c.cols, 3, c.alpha), options);
    if (c.selection) {
        EXPECT_TRUE(session.SetSelection(PinnedSelection(c.rows, c.cols)));
    }
    RunRequest request;
    request.filterRect = c.rect;
    request.play = true;
    request.script.items = {{keyAmount, false, 0, c.amount},
                            {keyRidges, false, 0, c.ridges},
                            {keyType, true, typeWaveType, int32_t(c.style)}};
    const RunOutcome outcome = session.Run(request);
    EXPECT_TRUE(outcome.Succeeded()) << outcome.result << " " << outcome.hostError;
    return Checksum(session.Result().pixels);
}

// Worker counts that split the tiles' rows evenly, unevenly and not at all.
const int16_t kWorkerCounts[] = {1, 3, 0 /* the machine's */};

TEST(PinnedOutput, EveryCaseKeepsItsBytesAtEveryWorkerCount) {
    for (const PinnedCase& c : kCases) {
        SCOPED_TRACE(c.name);
        for (int16_t workers : kWorkerCounts) {
            SupportSetThreadCount(workers);
            const uint64_t got = RunCase(c);
            EXPECT_EQ(got, c.checksum) << "workers " << PIThreadsGetNumThreads() << ": 0x" << std::hex << got;
        }
    }
    SupportSetThreadCount(0);
}

}  // namespace

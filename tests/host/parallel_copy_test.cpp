#include "host/images/parallel_copy.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

namespace {

// Bytes that differ from slice to slice and from byte to byte, so that a slice
// copied to the wrong place or twice shows.
std::vector<uint8_t> Numbered(size_t bytes, uint32_t seed) {
    std::vector<uint8_t> data(bytes);
    uint32_t x = seed;
    for (uint8_t& b : data) {
        x = x * 1664525u + 1013904223u;
        b = uint8_t(x >> 24);
    }
    return data;
}

TEST(CopyInParallel, EveryByteOnceAndNothingAround) {
    const size_t kMiB = size_t(1) << 20;
    struct Case {
        const char* name;
        size_t bytes;
        size_t offset;  // of both ends from an aligned start
    };
    const Case cases[] = {
        {"nothing", 0, 0},
        {"one byte", 1, 3},
        {"below one slice", 4 * kMiB - 1, 0},
        {"two slices, unaligned", 8 * kMiB + 13, 5},
        {"as many slices as threads and a ragged end", 37 * kMiB + 7, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> from = Numbered(c.bytes + 2 * c.offset + 64, 7);
        std::vector<uint8_t> to(from.size(), 0xEE);
        CopyInParallel(from.data() + c.offset, to.data() + c.offset, c.bytes);
        // The copied span matches; the guard bytes on both sides are untouched.
        for (size_t i = 0; i < to.size(); ++i) {
            const bool inside = i >= c.offset && i < c.offset + c.bytes;
            if (to[i] != (inside ? from[i] : 0xEE)) {
                ADD_FAILURE() << "byte " << i << (inside ? " not copied" : " written outside the span");
                break;
            }
        }
    }
}

TEST(CopyInParallel, CopiesFromSeveralThreadsDoNotMix) {
    const size_t bytes = (size_t(9) << 20) + 3;
    const std::vector<uint8_t> a = Numbered(bytes, 1), b = Numbered(bytes, 2);
    std::vector<uint8_t> toA(bytes), toB(bytes);
    std::thread other([&] {
        for (int i = 0; i < 4; ++i) CopyInParallel(b.data(), toB.data(), bytes);
    });
    for (int i = 0; i < 4; ++i) CopyInParallel(a.data(), toA.data(), bytes);
    other.join();
    EXPECT_TRUE(toA == a);
    EXPECT_TRUE(toB == b);
}

TEST(BegunCopy, WholeOnceFinishedWhileOtherCopiesAreMadeMeanwhile) {
    // The threads come up beside the caller, as while a file is read.
    const CopyThreadsStarting starting = StartCopyThreadsAside();
    const size_t big = (size_t(37) << 20) + 5, other = (size_t(9) << 20) + 1;
    const std::vector<uint8_t> a = Numbered(big, 3), b = Numbered(other, 4), c = Numbered(other, 5);
    for (const bool byDestructor : {false, true}) {
        SCOPED_TRACE(byDestructor ? "finished by going out of scope" : "finished by Finish");
        std::vector<uint8_t> toA(big), toB(other), toC(other);
        {
            BegunCopy begun(a.data(), toA.data(), big);
            // Copies asked for meanwhile, from this thread (which would wait for
            // itself if they queued behind the begun one) and from another.
            std::thread elsewhere([&] { CopyInParallel(c.data(), toC.data(), other); });
            CopyInParallel(b.data(), toB.data(), other);
            elsewhere.join();
            if (!byDestructor) {
                begun.Finish();
                EXPECT_TRUE(toA == a);
                begun.Finish();  // a second time does nothing
            }
        }
        EXPECT_TRUE(toA == a);
        EXPECT_TRUE(toB == b);
        EXPECT_TRUE(toC == c);
    }
}

}  // namespace

// The resampler's loops (eight samples at a time where the processor has AVX2,
// four with SSE2, one by one) against the slow reference, byte for byte: every
// method, 1 to 4 planes in and out, images from a single pixel up, bounds at the
// origin and elsewhere, padded rows, and maps of random positions, positions at
// and beyond every edge, far outside and at the 32-bit limits, runs inside broken
// by one outside. The input ends where readable memory ends, so a load past its
// last byte fails the test. Bytes of the other planes and the rows' padding stay
// as they were.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "boundary/support.h"
#include "tests/support/guarded_bytes.h"
#include "tests/support/interpolate_reference.h"

namespace {

struct MethodCase {
    const char* name;
    int16_t method;
};
const MethodCase kMethods[] = {
    {"nearest", kInterpNearest}, {"bilinear", kInterpBilinear}, {"bicubic", kInterpBicubic}, {"unknown", 7}};

// The layouts of a call: pixels of inPlanes bytes (the plane sampled at offset
// `plane`), rows padded by inPad bytes; the output likewise.
struct Layout {
    const char* name;
    int32_t inPlanes, plane, inPad;
    int32_t outPlanes, outPad;
};
const Layout kLayouts[] = {
    {"gray", 1, 0, 0, 1, 0},          {"gray, padded rows", 1, 0, 3, 1, 5},
    {"two planes, the second", 2, 1, 0, 2, 0}, {"RGB, red", 3, 0, 0, 3, 0},
    {"RGB, blue", 3, 2, 0, 3, 0},     {"RGB, green, padded rows", 3, 1, 7, 3, 2},
    {"RGBA, alpha", 4, 3, 0, 4, 0},   {"RGBA, red", 4, 0, 0, 4, 0},
    {"RGBA in, RGB out", 4, 2, 0, 3, 0}, {"RGB in, RGBA out", 3, 1, 0, 4, 1},
};

// Input sizes: single pixels, rows and columns, fewer than every window, and
// larger.
struct Size {
    int16_t rows, cols;
};
const Size kSizes[] = {{1, 1}, {1, 9}, {9, 1}, {2, 2}, {3, 3}, {4, 5}, {5, 4}, {7, 19}, {23, 17}, {48, 61}};

// Where the map's positions lie, for an input of rows x cols pixels.
enum class Positions { kInside, kNearEdges, kFarAndLimits, kRunsBrokenOutside, kWholeAndHalves };
struct PositionCase {
    const char* name;
    Positions kind;
};
const PositionCase kPositions[] = {{"random, inside and a little outside", Positions::kInside},
                                   {"at and just beyond every edge", Positions::kNearEdges},
                                   {"far outside and the 32-bit limits", Positions::kFarAndLimits},
                                   {"runs inside broken by one outside", Positions::kRunsBrokenOutside},
                                   {"whole pixels and halves", Positions::kWholeAndHalves}};

Fixed Pixels(int64_t sixteenths) { return Fixed(sixteenths * 4096); }

std::vector<SourcePoint> MakeMap(Positions kind, int32_t count, Size size, std::mt19937& random) {
    const auto uniform = [&](int64_t low, int64_t high) {
        return low + int64_t(random() % uint64_t(high - low + 1));
    };
    const auto anyFraction = [&] { return Fixed(random() & 0xFFFF); };
    const int64_t rows = size.rows, cols = size.cols;
    std::vector<SourcePoint> map(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        SourcePoint& p = map[size_t(i)];
        switch (kind) {
        case Positions::kInside:
            p.row = Fixed(uniform(-2 * 65536, (rows + 2) * 65536));
            p.col = Fixed(uniform(-2 * 65536, (cols + 2) * 65536));
            break;
        case Positions::kNearEdges: {
            // Within two pixels of an edge, each axis on its own.
            const int64_t row = random() % 2 ? uniform(-2, 2) : rows - 1 + uniform(-2, 2);
            const int64_t col = random() % 2 ? uniform(-2, 2) : cols - 1 + uniform(-2, 2);
            p.row = Fixed(row * 65536) + (random() % 3 ? anyFraction() : 0);
            p.col = Fixed(col * 65536) + (random() % 3 ? anyFraction() : 0);
            if (random() % 4 == 0) p.row = Fixed(uniform(0, (rows - 1) * 65536));
            if (random() % 4 == 0) p.col = Fixed(uniform(0, (cols - 1) * 65536));
            break;
        }
        case Positions::kFarAndLimits: {
            const Fixed far[] = {INT32_MIN, INT32_MIN + 1, INT32_MAX, INT32_MAX - 0x8000, -0x10000, -1,
                                 0x40000000, -0x40000000, Fixed(int32_t(random())), Pixels(uniform(-160, 160))};
            p.row = far[random() % 10];
            p.col = far[random() % 10];
            if (random() % 3 == 0) p.row = Fixed(uniform(0, (rows - 1) * 65536));
            if (random() % 3 == 0) p.col = Fixed(uniform(0, (cols - 1) * 65536));
            break;
        }
        case Positions::kRunsBrokenOutside:
            // Runs of positions well inside, one in each run of nine just outside.
            p.row = Fixed(uniform(65536, std::max<int64_t>(65536, (rows - 3) * 65536)));
            p.col = Fixed(uniform(65536, std::max<int64_t>(65536, (cols - 3) * 65536)));
            if (i % 9 == int32_t(random() % 9)) p.col = Fixed((cols - 1) * 65536 + anyFraction());
            break;
        case Positions::kWholeAndHalves:
            p.row = Pixels(8 * uniform(-2, 2 * rows + 2));
            p.col = Pixels(8 * uniform(-2, 2 * cols + 2)) + (random() % 2 ? 0 : 0xFFFF);
            break;
        }
    }
    return map;
}

// Counts the bytes that differ from the reference, reporting the first few.
class Differences {
public:
    void Report(const std::string& where) {
        if (count_++ < 5) ADD_FAILURE() << where;
    }
    int64_t Count() const { return count_; }

private:
    int64_t count_ = 0;
};

void CompareOneCall(const Layout& layout, Size size, HostRect bounds, int16_t method, Positions kind,
                    std::mt19937& random, Differences* differences) {
    // The input: the bounds' pixels (and the pixels before them when the bounds do
    // not start at the origin), its last byte the last readable one.
    const int32_t inStride = int32_t(size.cols) * layout.inPlanes + layout.inPad;
    const size_t inBytes = size_t(size.rows - 1) * size_t(inStride) + size_t(size.cols) * size_t(layout.inPlanes);
    GuardedBytes input(inBytes);
    for (size_t i = 0; i < inBytes; ++i) input.data()[i] = uint8_t(random());
    const Size inside{int16_t(bounds.bottom - bounds.top), int16_t(bounds.right - bounds.left)};

    const int32_t outRows = 1 + int32_t(random() % 5), outCols = 1 + int32_t(random() % 41);
    std::vector<SourcePoint> map = MakeMap(kind, outRows * outCols, inside, random);
    for (SourcePoint& p : map) {
        // Positions relative to the bounds' first pixel, as the filter's are to its
        // input's; they are read from the input's pixel (0, 0).
        p.row = Fixed(uint32_t(p.row) + uint32_t(bounds.top) * 65536u);
        p.col = Fixed(uint32_t(p.col) + uint32_t(bounds.left) * 65536u);
    }
    const int32_t outStride = outCols * layout.outPlanes + layout.outPad;
    std::vector<uint8_t> got(size_t(outRows) * size_t(outStride)), want;
    for (uint8_t& b : got) b = uint8_t(random());
    want = got;
    const uint8_t* plane = input.data() + layout.plane;
    Interpolate2D(nullptr, map.data(), plane, got.data() + layout.plane, outRows, outCols, inStride,
                  layout.inPlanes, outStride, layout.outPlanes, bounds, 0, bounds.right, method);
    reference::Interpolate2D(map.data(), plane, want.data() + layout.plane, outRows, outCols, inStride,
                             layout.inPlanes, outStride, layout.outPlanes, bounds, method);
    for (size_t i = 0; i < got.size(); ++i) {
        if (got[i] == want[i]) continue;
        const int32_t row = int32_t(i) / outStride, col = int32_t(i) % outStride / layout.outPlanes;
        const SourcePoint at = col < outCols ? map[size_t(row * outCols + col)] : SourcePoint{0, 0};
        differences->Report((testing::Message() << "byte " << i << " (row " << row << ", column " << col
                                               << "): " << int(got[i]) << ", the reference " << int(want[i])
                                               << "; position " << at.row << ", " << at.col).GetString());
    }
}

TEST(Interpolate2DAgainstTheReference, EveryLoopGivesTheReferenceBytes) {
    std::mt19937 random(20261226);
    for (bool wide : {true, false}) {
        const bool inUse = SupportSetWideLoops(wide) != 0;
        if (wide && !inUse) continue;  // the processor has no AVX2: the plain loops only
        for (const MethodCase& m : kMethods)
            for (const Layout& layout : kLayouts)
                for (Size size : kSizes)
                    for (const PositionCase& positions : kPositions) {
                        SCOPED_TRACE(testing::Message()
                                     << (wide ? "wide loops" : "plain loops") << ", " << m.name << ", "
                                     << layout.name << ", " << size.rows << " x " << size.cols << ", "
                                     << positions.name);
                        Differences differences;
                        for (int repeat = 0; repeat < 6; ++repeat)
                            CompareOneCall(layout, size, HostRect{0, 0, size.rows, size.cols}, m.method,
                                           positions.kind, random, &differences);
                        // Bounds inside the input, away from its origin.
                        if (size.rows > 2 && size.cols > 2)
                            for (int repeat = 0; repeat < 3; ++repeat)
                                CompareOneCall(layout, size, HostRect{1, 2, size.rows, int16_t(size.cols - 1)},
                                               m.method, positions.kind, random, &differences);
                        ASSERT_EQ(differences.Count(), 0);
                    }
    }
    SupportSetWideLoops(1);
}

// A tile of the filter's size, shared among the workers: the plane by every loop
// and worker count is the reference's.
TEST(Interpolate2DAgainstTheReference, ATileOnEveryWorkerCount) {
    constexpr int16_t kRows = 300, kCols = 400;
    constexpr int32_t kTile = 256, kPlanes = 3;
    std::mt19937 random(7);
    GuardedBytes input(size_t(kRows) * kCols * kPlanes);
    for (size_t i = 0; i < input.size(); ++i) input.data()[i] = uint8_t(random());
    std::vector<SourcePoint> map(size_t(kTile) * kTile);
    for (int32_t y = 0; y < kTile; ++y)
        for (int32_t x = 0; x < kTile; ++x) {
            // A turn about the input's centre that carries the corners outside.
            const int32_t dy = y * 300 / kTile - 150, dx = x * 400 / kTile - 200;
            map[size_t(y * kTile + x)] = {Fixed((150 + dy + dx / 3) * 65536 + int32_t(random() & 0xFFFF)),
                                          Fixed((200 + dx - dy / 3) * 65536 + int32_t(random() & 0xFFFF))};
        }
    for (const MethodCase& m : kMethods) {
        std::vector<uint8_t> want(size_t(kTile) * kTile * kPlanes, 0xAA);
        for (int k = 0; k < kPlanes; ++k)
            reference::Interpolate2D(map.data(), input.data() + k, want.data() + k, kTile, kTile, kCols * kPlanes,
                                     kPlanes, kTile * kPlanes, kPlanes, HostRect{0, 0, kRows, kCols}, m.method);
        for (bool wide : {true, false})
            for (int16_t workers : {1, 3, 0}) {
                SCOPED_TRACE(testing::Message() << m.name << (wide ? ", wide loops" : ", plain loops") << ", workers "
                                                << workers);
                if (SupportSetWideLoops(wide) != wide) continue;
                SupportSetThreadCount(workers);
                std::vector<uint8_t> got(want.size(), 0xAA);
                for (int k = 0; k < kPlanes; ++k)
                    Interpolate2D(nullptr, map.data(), input.data() + k, got.data() + k, kTile, kTile,
                                  kCols * kPlanes, kPlanes, kTile * kPlanes, kPlanes, HostRect{0, 0, kRows, kCols}, 0,
                                  kCols, m.method);
                EXPECT_EQ(got, want);
            }
    }
    SupportSetThreadCount(0);
    SupportSetWideLoops(1);
}

}  // namespace

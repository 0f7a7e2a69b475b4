// The benchmark's parts that decide its figures: the picture is the same bytes in
// every build, ImageMagick's -bench output is read as it prints it, medians are
// medians, and the command line takes the bench options and refuses others.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/bench/peers.h"
#include "host/bench/picture.h"
#include "host/bench/timing.h"
#include "host/cli/options.h"
#include "tests/common/refused_arguments.h"

namespace {

// Reduces the generated picture to one 64-bit hash and compares that with a stored value, then
// feeds sample text to ParseMagickBench, short lists to Median and argument lists to
// ParseCommandLine. Expected values sit beside their inputs in tables or literals, so a new case
// is usually one more row. The tests share no state and can run in any order.
template <class Bytes>
uint64_t Checksum(const Bytes& bytes) {
    uint64_t hash = 0xCBF29CE484222325ull;
    // The xor comes before the multiply, so the order of the bytes counts as well as their values.
    // Overflow wraps modulo 2^64, which is defined for unsigned types.
    for (uint8_t b : bytes) hash = (hash ^ b) * 0x100000001B3ull;
    return hash;
}

TEST(BenchImage, TheSamePictureInEveryBuild) {
    const HostImage image = MakeBenchImage(300, 400);
    ASSERT_EQ(image.rows, 300);
    ASSERT_EQ(image.cols, 400);
    ASSERT_EQ(image.Planes(), 3);
    // One changed byte changes this figure, so a deliberate change to the picture needs a new
    // constant; the message prints the value to put here.
    EXPECT_EQ(Checksum(image.pixels), 11936619012202895080ull) << Checksum(image.pixels);
    // Photo-like: many distinct values in every plane, not a flat or two-tone card.
    for (int k = 0; k < 3; ++k) {
        bool seen[256] = {};
        int distinct = 0;
        // The planes are interleaved: plane 1 is read at 1, 4, 7 and so on. The step of 3 relies
        // on the plane count asserted above.
        for (size_t i = size_t(k); i < image.pixels.size(); i += 3)
            if (!seen[image.pixels[i]]) seen[image.pixels[i]] = true, ++distinct;
        EXPECT_GT(distinct, 100) << "plane " << k;
    }
}

struct MagickCase {
    const char* name;
    const char* text;
    bool found;
    double seconds;
    int32_t threads;
};

// In the first case 15 threads win with 2.355 s / 2 = 1.1775 s against 2.436 / 2 = 1.218 s for 16.
// In the second, 2:30.000 is 150 s, and over 3 iterations that is 50 s.
const MagickCase kMagickCases[] = {
    {"the best of the thread counts, by elapsed time over iterations",
     "  Performance[1]: 2i 0.474ips 1.000000e 4.210000u 0:04.222\n"
     "  Performance[2]: 2i 0.566ips 0.544415e 3.530000u 0:03.534\n"
     "  Performance[15]: 2i 0.849ips 0.641981e 7.020000u 0:02.355\n"
     "  Performance[16]: 2i 0.821ips 0.634166e 6.790000u 0:02.436\n",
     true, 2.355 / 2, 15},
    {"minutes in the elapsed time", "Performance[4]: 3i 0.020ips 1.0e 150.0u 2:30.000\n", true, 50.0, 4},
    {"other lines around it",
     "convert: some warning\n  Performance[3]: 3i 6.037ips 0.438134e 0.500000u 0:00.497\nlast line\n", true,
     0.497 / 3, 3},
    {"the rate alone when the elapsed time is missing", "Performance[2]: 4i 2.000ips", true, 0.5, 2},
    {"nothing of -bench", "convert: unable to open image 'x.ppm'\n", false, 0, 0},
    {"a damaged line", "Performance[x]: 2i 0.474ips\nPerformance[2]: 0i 1.0ips 1e 1u 0:01.000\n", false, 0, 0},
};

TEST(MagickBench, ReadsTheBestFigure) {
    for (const MagickCase& c : kMagickCases) {
        SCOPED_TRACE(c.name);
        MagickFigure figure;
        std::string error;
        // An assertion, so a wrong verdict ends the test before an unset figure is compared.
        ASSERT_EQ(ParseMagickBench(c.text, &figure, &error), c.found) << error;
        if (!c.found) {
            EXPECT_NE(error.find("Performance"), std::string::npos) << error;
            continue;
        }
        // The tolerance is tight enough to tell elapsed time from the rounded rate: 0.497 / 3 is
        // 0.165667, while 1 / 6.037 is 0.165645.
        EXPECT_NEAR(figure.seconds, c.seconds, 1e-9);
        EXPECT_EQ(figure.threads, c.threads);
    }
}

TEST(BenchMedian, MiddleValueOrMeanOfTheMiddleTwo) {
    EXPECT_EQ(Median({}), 0);
    EXPECT_EQ(Median({7}), 7);
    EXPECT_EQ(Median({9, 1, 5}), 5);
    // Sorted this is 1, 3, 4, 100, so the result is (3 + 4) / 2; the outlier has no pull.
    EXPECT_EQ(Median({4, 1, 3, 100}), 3.5);
}

TEST(BenchCommandLine, TakesItsOptionsAndRefusesOthers) {
    CliOptions o;
    std::string error;
    ASSERT_TRUE(ParseCommandLine({"bench"}, &o, &error)) << error;
    EXPECT_EQ(o.command, Command::Bench);
    EXPECT_EQ(o.benchRuns, 5);
    EXPECT_FALSE(o.quick);

    // The peer values begin with a dash and must still be taken as values, not as options. They
    // are kept whole, in the order given, without being split at the equals sign.
    ASSERT_TRUE(ParseCommandLine({"bench", "--runs", "9", "--quick", "--peer", "-swirl 90=a.txt", "--peer",
                                  "-wave 10x40=b.txt", "--peer-read", "r.txt", "--module", "m.dll"},
                                 &o, &error))
        << error;
    EXPECT_EQ(o.benchRuns, 9);
    EXPECT_TRUE(o.quick);
    EXPECT_EQ(o.peers, (std::vector<std::string>{"-swirl 90=a.txt", "-wave 10x40=b.txt"}));
    EXPECT_EQ(o.peerRead, "r.txt");
    EXPECT_EQ(o.module, "m.dll");

    ASSERT_TRUE(ParseCommandLine({"bench", "--write-image", "p.ppm"}, &o, &error)) << error;
    EXPECT_EQ(o.writeImage, "p.ppm");

    const RefusedArguments refused[] = {
        {{"bench", "--runs", "0"}, "--runs must be an integer from 1 to 100"},
        {{"bench", "--runs", "many"}, "--runs must be"},
        {{"bench", "--amount", "5"}, "bench takes only"},
        {{"bench", "picture.png"}, "bench takes no file names"},
        {{"bench", "--peer"}, "--peer needs a value"},
    };
    ExpectRefused(refused);
}

}  // namespace

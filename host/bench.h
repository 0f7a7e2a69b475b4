// `wavelle bench`: the speed of the final run as users get it, and beside it the
// limits that say what that speed is worth: a plain copy of the image's bytes, the
// run at every worker count, and ImageMagick's distortions of the same image.
//
// The filter runs are whole runs (Prepare to Finish) of the loaded module through
// a FilterSession, the image already in memory. ImageMagick runs outside this
// program: the ./wavelle wrapper has it time its own `-bench` on the image that
// `bench --write-image` wrote, and hands its output files back to `bench --peer`.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/image.h"
#include "host/options.h"
#include "host/session.h"

// The benchmark's picture: a sky-like gradient, soft round shapes, hard-edged
// blocks and fine grain, RGB. The same bytes on every machine and in every build.
HostImage MakeBenchImage(int32_t rows, int32_t cols);

// One figure of ImageMagick's `-bench N`: the best seconds per iteration over the
// thread counts it tried, and that count.
struct MagickFigure {
    double seconds = 0;
    int32_t threads = 0;
};

// Reads the "Performance[T]: Ni ..." lines that `convert ... -bench N` writes on
// stderr. False, with a reason, when the text holds none.
bool ParseMagickBench(const std::string& text, MagickFigure* figure, std::string* error);

// A peer's operation as the wrapper timed it: "LABEL=FILE" on the command line.
struct PeerTiming {
    std::string label;  // the operation, such as "-swirl 90"
    double ms = 0;      // its best time less the plain read of the file
    int32_t threads = 0;
};

// The middle value of `samples` (the mean of the middle two for an even count); 0
// for none.
double Median(std::vector<double> samples);

// What the benchmark needs from the platform.
struct BenchPlatform {
    EntryPoint entry = nullptr;
    // The process's peak memory in bytes so far, 0 when the platform cannot tell.
    int64_t (*peakMemory)() = nullptr;
};

// Runs the `bench` command: with --write-image only writes the picture; otherwise
// measures and prints the table on stdout. Messages go to stderr, "wavelle: ...".
int BenchCommand(const CliOptions& options, const BenchPlatform& platform);

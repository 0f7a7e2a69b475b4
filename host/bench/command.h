// `wavelle bench`: the speed of the final run as users get it, and beside it the
// limits that say what that speed is worth: a plain copy of the image's bytes, the
// run at every worker count, and ImageMagick's distortions of the same image.
//
// The filter runs are whole runs (Prepare to Finish) of the loaded module through
// a FilterSession, the image already in memory (timing.h); the picture is
// picture.h's, the copy and the machine's own speed-up calibration.h's, the peer's
// figures peers.h's, the table report.h's.
#pragma once

#include <cstdint>

#include "host/cli/options.h"
#include "host/session/session.h"

// What the benchmark needs from the platform.
struct BenchPlatform {
    EntryPoint entry = nullptr;
    // The process's peak memory in bytes so far, 0 when the platform cannot tell.
    int64_t (*peakMemory)() = nullptr;
};

// Runs the `bench` command: with --write-image only writes the picture; otherwise
// measures and prints the table on stdout. Messages go to stderr, "wavelle: ...".
int BenchCommand(const CliOptions& options, const BenchPlatform& platform);

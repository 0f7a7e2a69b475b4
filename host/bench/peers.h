// The peer's figures: ImageMagick's distortions of the same picture. It runs
// outside this program: the ./wavelle wrapper has it time its own `-bench` on the
// picture that `bench --write-image` wrote, and hands its output files back to
// `bench --peer`.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/cli/options.h"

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

// Every --peer LABEL=FILE, less the --peer-read figure. False after a message.
bool ReadPeers(const CliOptions& o, std::vector<PeerTiming>* peers, MagickFigure* read);

// The command line of the host program (`wavelle`).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "boundary/host_block.h"

enum class Command { Help, Run, Info, About, Validate, Bench };

struct CliOptions {
    Command command = Command::Help;
    std::string input, output;
    // run INPUT... --out-dir DIR [--format F]: several inputs, each written into DIR
    std::vector<std::string> inputs;
    std::string outDir;
    std::string outFormat;           // png, bmp, ppm or pgm; empty: by OUTPUT's extension (png for a batch)
    std::optional<int32_t> amount;   // -100..100
    std::optional<int32_t> ridges;   // 1..20
    std::optional<uint32_t> style;   // a style value of params/vocabulary.h
    int32_t interpolation = kDefaultInterpolation;  // an "intp" answer
    std::string selection;
    bool hasRect = false;
    int32_t rect[4] = {0, 0, 0, 0};  // top, left, bottom, right
    bool dialog = false;
    std::string play, record;
    std::optional<int64_t> memoryLimit;
    // A poorer host, for the preview's notices and a module's tests.
    bool noDisplayProc = false;         // offer no displayProc
    bool noAdvanceState = false;        // offer no advanceStateProc
    int16_t advanceStateAnswer = 0;     // advanceStateProc answers this (0: delivers) ...
    int32_t advanceStateAnswerFrom = 0; // ... from this call on (1: the first)
    std::string module;              // empty: the module beside the program
    bool timing = false;
    int32_t previewDelayMs = 0;      // a slow host's preview deliveries (testing)
    // validate
    bool quick = false;              // the representative subset
    int32_t timeoutSeconds = 60;     // per scenario
    std::string scenario;            // hidden: run this one scenario in this process
    // bench (--quick too: the 12-megapixel picture only)
    int32_t benchRuns = 5;           // timed runs per figure, their median shown
    std::string writeImage;          // only write the benchmark's picture here
    std::vector<std::string> peers;  // "LABEL=FILE": ImageMagick's -bench output
    std::string peerRead;            // its -bench output for the plain read
    bool benchPreview = false;       // --preview: the settings dialog's preview latency
};

// The usage text (`wavelle --help`), ending in a newline.
std::string UsageText();

// Parses the arguments after the program's name. False, with a one-line message
// naming the problem (and, for a number, its range), on a usage error.
bool ParseCommandLine(const std::vector<std::string>& args, CliOptions* options, std::string* error);

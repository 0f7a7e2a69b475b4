// The fuzz targets of the host's readers of outside input: script files, a
// module's property list, image files. Each takes one input and returns 0; a
// fault shows as a sanitizer report or an abort. libFuzzer drives them in the
// fuzz build (scripts/fuzz); the regression test feeds them the kept inputs.
#pragma once

#include <cstddef>
#include <cstdint>

// Script text: parsed, and when it parses, written back and read again unchanged.
int FuzzScriptText(const uint8_t* data, size_t size);
// A property list: parsed, its entry point found, every property decoded.
int FuzzPipl(const uint8_t* data, size_t size);
// The bytes of an image file, decoded as the host decodes its input.
int FuzzImage(const uint8_t* data, size_t size);

// The targets by name, for the regression test.
struct FuzzTarget {
    const char* name;  // also the directory of its inputs
    int (*run)(const uint8_t* data, size_t size);
};
extern const FuzzTarget kFuzzTargets[3];

// The module's property list as the host must find it, written out property by
// property, and a check of a list's bytes against it. Shared by the native test of
// the generator's output and by the test of the built module under wine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct ExpectedProperty {
    const char* key;
    int32_t id;
    size_t offset;              // of the property's vendor code in the list
    std::vector<uint8_t> data;  // padding included
};

// The 31 properties in file order.
const std::vector<ExpectedProperty>& ExpectedProperties();

// Bytes of the whole list.
constexpr size_t kExpectedPiplBytes = 2306;

// One "aPAR" record as it should decode.
struct ExpectedParameter {
    const char* name;
    int32_t kind;
    int32_t word40;
    double ranges[4];
    int32_t word76;
    int32_t width;
};
extern const ExpectedParameter kExpectedParameters[16];

// Checks the header, then every property's offset, vendor, key, id, length and
// data, then the total size (gtest failures, one trace per property).
void ExpectPiplLayout(const uint8_t* bytes, size_t size);

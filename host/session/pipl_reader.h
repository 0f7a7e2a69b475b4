// Reading a filter module's property list: the host learns what a module is
// (kind, name, category, entry point, modes, scripting terms, parameters) without
// running any of its code. Input is untrusted: every read is bounds-checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct PiplProperty {
    uint32_t vendor = 0;
    uint32_t key = 0;
    int32_t id = 0;
    size_t offset = 0;          // of the property's first byte in the list
    std::vector<uint8_t> data;  // `length` bytes, padding included
};

// Parses a whole property list. False, with a one-line reason in *error, when the
// list is damaged (truncated, a length running past the end, a count too large).
bool ParsePipl(const uint8_t* bytes, size_t size, std::vector<PiplProperty>* properties,
               std::string* error);

// The first property with `key`, or null.
const PiplProperty* FindPiplProperty(const std::vector<PiplProperty>& properties, uint32_t key);

// The entry point's name ("wx86", zero-terminated) and whether "kind" says filter
// ("KFLT"). False, with a reason, when either is missing or malformed.
bool PiplEntryPoint(const std::vector<PiplProperty>& properties, std::string* entryName,
                    std::string* error);

// --- Decoding single properties ----------------------------------------------
// Each takes one property's data and fails, with a reason, when the data is too
// short or its text is not terminated inside it.

// A four-character code as its four characters; bytes outside printable ASCII
// show as '?'.
std::string FourCCText(uint32_t code);

// A four-character code stored like a key ("kind", "host").
bool PiplCode(const PiplProperty& property, uint32_t* code, std::string* error);
// Text after one length byte ("name", "eMNA", "catg").
bool PiplLengthText(const PiplProperty& property, std::string* text, std::string* error);
// Zero-terminated text ("wx86").
bool PiplZeroText(const PiplProperty& property, std::string* text, std::string* error);

// "hstm": the scripting class and event of the module's parameters.
struct PiplScripting {
    int32_t version = 0;
    uint32_t classCode = 0;  // "Fltr"
    uint32_t eventCode = 0;  // "WvLe"
    int16_t flags = 0;       // the host's; 128
};
bool DecodePiplScripting(const PiplProperty& property, PiplScripting* scripting,
                         std::string* error);

// "aFLT": the filter's own record and the number of its "aPAR" records.
struct PiplFilterRecord {
    int32_t words[3] = {};    // the host's; 1, 2, 0
    uint8_t flags[4] = {};    // the host's; 5C 00 01 00
    int32_t parameterCount = 0;
    std::string name;         // at most 47 characters
};
bool DecodePiplFilterRecord(const PiplProperty& property, PiplFilterRecord* record,
                            std::string* error);

// "aPAR": one parameter or global field of the module.
struct PiplParameter {
    std::string name;        // at most 31 characters
    int32_t number = 0;      // 1 to 16: the property's id plus one
    int32_t kind = 0;        // the host's value kind
    int32_t word40 = 0;      // the host's; 2 for the slider parameters
    double ranges[4] = {};   // minimum and maximum, twice; all zero: no range
    int32_t word76 = 0;      // the host's; 8 for the slider parameters
    int32_t width = 0;       // bytes of the value
};
bool DecodePiplParameter(const PiplProperty& property, PiplParameter* parameter,
                         std::string* error);

// The whole list as `wavelle info` prints it: one line per property, decoded, the
// parameter records as a table. A property that cannot be decoded is reported on
// its line; the rest are still shown.
std::string DescribePipl(const std::vector<PiplProperty>& properties);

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

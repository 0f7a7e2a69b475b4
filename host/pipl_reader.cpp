// PLACEHOLDER: the property-list reader, until it is built.
#include "host/pipl_reader.h"

// Leaves the vector as the caller passed it and writes through `error` unconditionally, so `error`
// must point to a string.
bool ParsePipl(const uint8_t*, size_t, std::vector<PiplProperty>*, std::string* error) {
    *error = "property list reader not built";
    return false;
}

const PiplProperty* FindPiplProperty(const std::vector<PiplProperty>&, uint32_t) { return nullptr; }

bool PiplEntryPoint(const std::vector<PiplProperty>&, std::string*, std::string* error) {
    *error = "property list reader not built";
    return false;
}

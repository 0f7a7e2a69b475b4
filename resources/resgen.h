// The resource generator: a small program, built and run on the build machine,
// that writes the module's two binary resources from readable tables: the
// property list (pipl_list.cpp) and the hand cursor (hand_cursor.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// Little-endian appends, the byte order of every resource.
void PutU16(Bytes& out, uint16_t value);
void PutU32(Bytes& out, uint32_t value);

// The property list "PIPL" 16250, byte for byte. False, with a reason, when the
// table breaks a rule of the list (a length that is not a multiple of 4, a name
// too long for its field).
bool BuildPropertyList(Bytes* list, std::string* error);

// The hand cursor as a cursor file (.cur), which the resource compiler turns into
// the cursor group "HAND". False, with a reason, when the picture is malformed.
bool BuildHandCursorFile(Bytes* file, std::string* error);

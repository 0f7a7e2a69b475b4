// The module's property list exactly as the resource compiler stores it in the
// module, for tests of the host's reader. Written into the build tree by the
// resource generator (library wavelle_pipl_data).
#pragma once

#include <cstddef>
#include <cstdint>

extern const uint8_t kModulePipl[];
extern const size_t kModulePiplSize;

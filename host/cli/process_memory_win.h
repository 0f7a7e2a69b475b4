// The host program's memory figures, for `bench` and `run --timing`.
#pragma once

#include <cstdint>

// The process's peak working set so far, in bytes; 0 when the system cannot tell.
int64_t PeakProcessMemory();

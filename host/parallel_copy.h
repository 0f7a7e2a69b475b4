// Large copies of the host's image bytes on several threads.
#pragma once

#include <cstddef>
#include <cstdint>

// Copies `bytes` bytes from `from` to `to` (not overlapping), in slices of at least
// a few megabytes, on threads the host starts on first need and keeps for the
// process's life; on the calling thread alone when they cannot be started or the
// copy is small. Returns when every byte is copied.
void CopyInParallel(const uint8_t* from, uint8_t* to, size_t bytes);

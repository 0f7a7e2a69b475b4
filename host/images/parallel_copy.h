// Large copies of the host's image bytes on several threads.
#pragma once

#include <cstddef>
#include <cstdint>

// Copies `bytes` bytes from `from` to `to` (not overlapping), in slices of at least
// a few megabytes, on threads the host starts on first need and keeps for the
// process's life; on the calling thread alone when they cannot be started, the
// copy is small or a BegunCopy holds them. Returns when every byte is copied.
void CopyInParallel(const uint8_t* from, uint8_t* to, size_t bytes);

// A copy made on the copy's threads while its caller goes on: the bytes are all
// copied once Finish (or the destructor) returns, the caller then taking any slice
// no thread has taken. Until then the threads are its own, and other copies are
// made by their callers alone. A small copy is made at once.
class BegunCopy {
public:
    BegunCopy(const uint8_t* from, uint8_t* to, size_t bytes);
    ~BegunCopy();
    BegunCopy(const BegunCopy&) = delete;
    BegunCopy& operator=(const BegunCopy&) = delete;
    void Finish();

private:
    bool shared_;  // handed to the threads and not yet finished
};

// Starts the copy's threads beside the caller's work (a file being read), so that
// the first large copy does not wait for them. The guard returned waits, as it
// goes, until they are all started: the process must not end while a thread of it
// is being created (under wine its end may then fail).
class CopyThreadsStarting {
public:
    CopyThreadsStarting() = default;
    ~CopyThreadsStarting();
    CopyThreadsStarting(const CopyThreadsStarting&) = delete;
    CopyThreadsStarting& operator=(const CopyThreadsStarting&) = delete;
};
[[nodiscard]] CopyThreadsStarting StartCopyThreadsAside();

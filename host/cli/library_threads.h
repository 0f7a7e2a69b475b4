// The support library's worker threads started beside the caller's work (reading
// the input), so that the filter's first run does not wait for them: under wine
// each thread takes about a millisecond to start, one after another.
#pragma once

#include <thread>

// Starts them on a thread of its own; its destructor waits, as it goes, until they
// are all started: the process must not end while a thread of it is being created
// (under wine its end may then fail). Without a thread to start them on, the
// first run starts them, as it would anyway.
class LibraryThreadsStarting {
public:
    LibraryThreadsStarting();
    ~LibraryThreadsStarting();
    LibraryThreadsStarting(const LibraryThreadsStarting&) = delete;
    LibraryThreadsStarting& operator=(const LibraryThreadsStarting&) = delete;

private:
    std::thread starter_;
};

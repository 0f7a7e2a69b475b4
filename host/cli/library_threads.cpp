#include "host/cli/library_threads.h"

#include "boundary/support.h"

LibraryThreadsStarting::LibraryThreadsStarting() {
    try {
        starter_ = std::thread([] { SupportStartThreads(); });
    } catch (...) {
        // No thread to spare: the first run starts them.
    }
}

LibraryThreadsStarting::~LibraryThreadsStarting() {
    if (starter_.joinable()) starter_.join();
}

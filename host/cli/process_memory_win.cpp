#include <windows.h>

// The kernel32 form of the call: no psapi library to link.
#define PSAPI_VERSION 2
#include <psapi.h>

#include "host/cli/process_memory_win.h"

int64_t PeakProcessMemory() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
    return int64_t(counters.PeakWorkingSetSize);
}

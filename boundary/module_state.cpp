// The module's own values, one copy per loaded module, and the set-up of a new
// record and of the Windows-version flags.
#include <cstring>

#include "boundary/entry.h"

void* moduleInstance = nullptr;
FilterGlobals* currentGlobals = nullptr;
int32_t windows95Family = 0;
int32_t version4Shell = 0;
int32_t win32sHost = 0;

void InitGlobals(FilterGlobals* globals) {
    // A fresh record holds no tables, pool or source map: a host that calls Finish
    // (or Start) before Prepare must not meet stale pointers.
    std::memset(globals, 0, sizeof *globals);
    globals->dialogPhase = false;
    InitHypotTable(globals->hypotStorage);
    globals->reducedRate = false;
}

void SetVersionFlags(uint32_t versionWord) {
    const bool nonNT = (versionWord & 0x80000000u) != 0;
    const bool major4 = (versionWord & 0xFF) >= 4;
    windows95Family = nonNT && major4;
    win32sHost = nonNT && !major4;
    if (major4) version4Shell = true;
}

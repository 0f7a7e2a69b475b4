// The module's entry point and its load-time set-up.
#pragma once

#include <cstdint>

#include "boundary/filter_globals.h"

extern "C" {
// Host, on its calling thread, one call at a time. `dataSlot` keeps the module's
// record between calls (0 until the first call stores it); the result code of the
// step is written to *result before returning.
void ENTRYPOINT1(int16_t selector, void* block, intptr_t* dataSlot, int16_t* result);
}

// Clears the run flags and prepares hypotStorage of a new record.
void InitGlobals(FilterGlobals* globals);
// Handler of About.
void DoAbout(FilterGlobals* globals);
// Sets the three Windows-version flags from a system version word (low byte the
// major version, high bit set on the non-NT family).
void SetVersionFlags(uint32_t versionWord);
// Reads the system's version word and sets the flags (Windows only).
void CheckWindowsVersion();

// The host's console services: Ctrl+C, the progress bar, the memory it offers.
#pragma once

#include <cstdint>

// Ctrl+C and Ctrl+Break ask the run to stop (the module's abort test answers true).
void InstallStopOnCtrlC();

// A progress bar on stderr while it is a terminal; nothing otherwise.
void ShowConsoleProgress(int32_t done, int32_t total);
void EndConsoleProgress();

// Half the physical memory, pinned to the int32 range of the filter block.
int32_t PhysicalMemoryLimit();

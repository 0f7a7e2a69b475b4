// The host's console services: Ctrl+C, the progress bar, the memory it offers.
#pragma once

#include <cstdint>

// Ctrl+C and Ctrl+Break, and under wine on Linux SIGTERM and SIGHUP, ask the run
// to stop (session.h); a stop closes the settings dialog as its Cancel would. A
// stop that is due ends the program a few seconds later if it has not ended.
void InstallStopRequests();
// A stop the `wavelle` wrapper noted (WAVELLE_STOP_NOTE) before the program could
// take its signal: requested now, as the signal would have. The wrapper sends
// signals only once the mark beside the note (".ready") says they are taken.
void TakeStopNotedBeforeStart();
// Tells the `wavelle` wrapper the program came to its end by itself (the mark
// beside the note, ".done"): a program whose wine server was ended under it ends
// with status 0 as well, and the wrapper must not take that for success.
void MarkProgramFinished();

// A progress bar on stderr while it is a terminal; nothing otherwise.
void ShowConsoleProgress(int32_t done, int32_t total);
void EndConsoleProgress();

// Half the physical memory, pinned to the int32 range of the filter block.
int32_t PhysicalMemoryLimit();

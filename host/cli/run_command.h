// `wavelle run`: reads the input (and the selection and script), drives one run of
// the module through a session, and writes the result beside OUTPUT under a
// temporary name, renamed into place only when everything succeeded.
#pragma once

#include <cstdint>

#include "host/cli/options.h"
#include "host/session/session.h"

// What the platform supplies to a run: the loaded module and the host's services.
struct Platform {
    EntryPoint entry = nullptr;
    DisplayProc displayProc = nullptr;
    int32_t defaultMemoryLimit = 256 << 20;
    uint32_t hostWindow = 0;
    ProgressSink progress = nullptr;
    void (*progressEnd)() = nullptr;  // the run is over: clear the progress display
    // Seconds from the process's creation to the command's start (the program's
    // loading, its libraries' and the module's); negative when unknown.
    double startupSeconds = -1;
};

// Runs the `run` command. Messages go to stderr, one line each, "wavelle: ...".
int RunCommand(const CliOptions& options, const Platform& platform);

// With --timing: "wavelle: host start-up S s" when the platform knows it.
void PrintStartup(const Platform& platform);

// `wavelle run`: reads the input (and the selection and script), drives one run of
// the module through a session, and writes the result beside OUTPUT under a
// temporary name, renamed into place only when everything succeeded.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "host/options.h"
#include "host/session.h"

// What the platform supplies to a run: the loaded module and the host's services.
struct Platform {
    EntryPoint entry = nullptr;
    DisplayProc displayProc = nullptr;
    int32_t defaultMemoryLimit = 256 << 20;
    uint32_t hostWindow = 0;
    ProgressSink progress = nullptr;
    void (*progressEnd)() = nullptr;  // the run is over: clear the progress display
};

// Exit statuses of the program.
constexpr int kExitDone = 0;
constexpr int kExitUsage = 1;   // a usage or file error
constexpr int kExitFilter = 2;  // the module reported a failure

// Runs the `run` command. Messages go to stderr, one line each, "wavelle: ...".
int RunCommand(const CliOptions& options, const Platform& platform);

// One message line on stderr: "wavelle: " and `message`.
void Complain(const std::string& message);

// The name of a step ("Prepare"), or "an unknown step".
const char* StepName(int16_t selector);

// The message for a failed run, without the "wavelle: " prefix.
std::string DescribeFailure(const RunOutcome& outcome);

// Writes `path` through a temporary file beside it: `write` fills the temporary
// file, which replaces `path` only when it succeeded and is removed otherwise.
bool WriteThroughTemporary(const std::string& path,
                           const std::function<bool(const std::string& temporary, std::string* error)>& write,
                           std::string* error);

// `run ARGS...` against the fake module, as the command line runs it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/cli/exit_codes.h"
#include "host/cli/options.h"
#include "host/cli/run_command.h"
#include "tests/host/fake_module.h"

namespace fake {

// The run's exit status; `messages` gets what it printed on stderr, or the usage
// error when the arguments are refused. `platform` brings the host's services
// (its entry is the fake module's).
inline int Run(std::vector<std::string> args, std::string* messages, Platform platform = Platform()) {
    CliOptions options;
    args.insert(args.begin(), "run");
    if (!ParseCommandLine(args, &options, messages)) return kExitUsage;
    platform.entry = Module::Entry;
    testing::internal::CaptureStderr();
    const int status = RunCommand(options, platform);
    *messages = testing::internal::GetCapturedStderr();
    return status;
}

}  // namespace fake

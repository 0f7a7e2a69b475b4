// `wavelle validate [--module FILE] [--quick] [--timeout S]`: runs the validator's
// scenarios on a module, each in a child process of this program, so that a crash
// or a hang of the module fails that scenario alone. Prints one line per failed
// scenario and "N scenarios, F failed". Returns the program's exit status: 0 when
// every scenario passed, 2 when one failed, 1 when the module cannot be loaded.
//
// With --scenario NAME (the children's own argument) it runs that one scenario in
// this process and prints each failure on a line of its own.
#pragma once

#include <string>

#include "host/cli/options.h"

int ValidateCommand(const CliOptions& options, const std::string& modulePath);

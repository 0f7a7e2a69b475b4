// `wavelle bench --preview`: the settings dialog's preview latency, measured in
// this host with its display path while a driver thread acts as the user.
#pragma once

#include "host/cli/options.h"
#include "host/session/session.h"

// Opens the dialog on a generated 4000 x 3000 photo, times the preview's answer
// to each action (the median of --runs), prints the table on stdout and cancels
// the dialog. kExitFilter when the preview could not be driven to the end.
int PreviewBenchCommand(const CliOptions& options, EntryPoint entry);

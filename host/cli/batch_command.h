// `wavelle run INPUT... --out-dir DIR [--format F]`: several files filtered one
// after another in one process, with the module loaded once and its parameter
// block kept from file to file, as an editor's batch keeps it.
#pragma once

#include "host/cli/options.h"
#include "host/cli/run_command.h"

// Each INPUT is written into DIR under its own name with the format's extension;
// a line per file on stderr. A file that fails is named and the others go on: 0
// when every file was written, 1 when any failed or the batch was refused (two
// inputs of one output name, an output that would replace its input, a DIR that
// cannot be made). Ctrl+C ends the batch after the file in progress.
int BatchCommand(const CliOptions& options, const Platform& platform);

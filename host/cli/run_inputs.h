// What a run takes from the command line besides its files' names: the
// selection, the filter rectangle, the playing script and the session's options.
// `run` and its batch form share them.
#pragma once

#include <string>
#include <vector>

#include "host/images/image.h"
#include "host/cli/options.h"
#include "host/cli/run_command.h"
#include "host/session/session.h"

// Reads --selection MASK for `image`: a gray image of its size. False with a reason.
bool ReadSelection(const std::string& path, const HostImage& image, std::vector<uint8_t>* mask,
                   std::string* error);

// The largest side an input may have: the filter's limit when the whole image is
// filtered (refused from the file's header, before it is decoded); the host's
// with --rect, whose area the filter checks.
int32_t LargestInputSide(const CliOptions& o);

// --rect inside `image`, or the whole image. False with a reason.
bool FilterRectFor(const CliOptions& o, const HostImage& image, HostRect* rect, std::string* error);

// The playing script: the file's keys, then those of the options (read later, so
// they win); with --dialog, the dialog is shown. False with a reason.
bool ScriptFor(const CliOptions& o, RunRequest* request, std::string* error);

// The session's options: the interpolation, the memory limit, the platform's services.
SessionOptions SessionOptionsFor(const CliOptions& o, const Platform& platform);

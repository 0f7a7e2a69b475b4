// How the host names a step of the module and words a failed run.
#pragma once

#include <cstdint>
#include <string>

#include "host/session.h"

// The name of a step ("Prepare"), or "an unknown step".
const char* StepName(int16_t selector);

// The message for a failed run, without the "wavelle: " prefix.
std::string DescribeFailure(const RunOutcome& outcome);

// How the host names a step of the module and words a failed run.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "host/session/session.h"

// The name of a step ("Prepare"), or "an unknown step".
const char* StepName(int16_t selector);

// The message for a failed run, without the "wavelle: " prefix.
std::string DescribeFailure(const RunOutcome& outcome);

// The exit status of a failed run: that of a stop (HostStopStatus) unless
// the module ended it as cancelled, which is what Ctrl+C while the settings
// dialog is open brings about, as its Cancel does (a SIGTERM or SIGHUP there is
// a stop still); otherwise the module's failure.
int FailureExitStatus(const RunOutcome& outcome);
// Whether a stop request ended the run (not the dialog's cancel it brought about).
bool EndedByStop(const RunOutcome& outcome);

// The message for an exception that ended a command or a file of a batch: memory
// for an allocation or a size the library refused, else its own words.
std::string ExceptionReason(const std::exception& caught);

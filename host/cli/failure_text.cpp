/*
 * Turns the outcome of a failed run into a message and an exit status, and a caught exception into
 * a message. The wording depends on the result code together with the step that returned it, while
 * the status depends on whether a stop request ended the run. The cause, signal and status of a
 * stop are asked of the host and are not carried in the outcome.
 */
#include "host/cli/failure_text.h"

#include <new>
#include <stdexcept>

#include "boundary/result_codes.h"
#include "params/vocabulary.h"
#include "host/cli/exit_codes.h"

const char* StepName(int16_t selector) {
    switch (selector) {
    case selectorAbout: return "About";
    case selectorParameters: return "Parameters";
    case selectorPrepare: return "Prepare";
    case selectorStart: return "Start";
    case selectorContinue: return "Continue";
    case selectorFinish: return "Finish";
    default: return "an unknown step";
    }
}

std::string DescribeFailure(const RunOutcome& outcome) {
    // The host's own error takes precedence over the module's result and is returned without the
    // result number.
    if (!outcome.hostError.empty()) return outcome.hostError;
    const std::string code = " (result " + std::to_string(outcome.result) + ")";
    switch (outcome.result) {
    case resultStopped:
        // The constant bounds a doubled side, so the limit told to the user is half of it.
        if (outcome.selector == selectorPrepare)
            return "the image is too large for this filter, which takes at most " +
                   std::to_string(kLargestDoubledSide / 2) + " pixels on a side" + code;
        if (outcome.stoppedByUser) return "stopped by " + HostStopCause() + code;
        return std::string("the filter stopped at ") + StepName(outcome.selector) + code;
    case resultDialogFailed: return "the settings dialog could not be opened" + code;
    case resultOutOfMemory: return "not enough memory for this filter" + code;
    case resultCancelled: return "cancelled by the user" + code;
    case resultBadSelector:
        return std::string("the filter does not know the step ") + StepName(outcome.selector) + code;
    case resultHostLacking: return "the host lacks a service the filter needs" + code;
    default: return std::string("the filter failed at ") + StepName(outcome.selector) + code;
    }
}

// Ctrl+C while the settings dialog is open ends it as its Cancel does; a signal
// that stops at once (SIGTERM, SIGHUP) is a stop there too.
bool EndedByStop(const RunOutcome& outcome) {
    // A dialog cancelled without a stop request gives false here, as does one closed by Ctrl+C, so
    // both end with status 2.
    return outcome.stoppedByUser && (outcome.result != resultCancelled || HostStopSignal() != kStopSignalInterrupt);
}

int FailureExitStatus(const RunOutcome& outcome) { return EndedByStop(outcome) ? HostStopStatus() : kExitFilter; }

std::string ExceptionReason(const std::exception& caught) {
    // The casts are on pointers, so a mismatch gives null instead of throwing. Standard containers
    // throw length_error for a size beyond their maximum, before trying to allocate.
    if (dynamic_cast<const std::bad_alloc*>(&caught) || dynamic_cast<const std::length_error*>(&caught))
        return "not enough memory for the image";
    return std::string("failed: ") + caught.what();
}

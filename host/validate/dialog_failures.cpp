// Scenarios of the settings dialog failing as it is set up: a window class of the
// module taken before the dialog registers it, a dialog window the system refuses.
#include <functional>
#include <string>

#include "boundary/result_codes.h"
#include "host/validate/groups.h"
#include "host/validate/kit.h"

namespace validation {

namespace {

WindowFaults windowFaults;

// The dialog's code at the first Continue, empty requests, the stored parameters
// kept, nothing held; `fault` brings the failure about and `mend` takes it away
// again, after which the dialog opens (and the validator's process cancels it).
void DialogFailure(ScenarioCheck& check, int16_t expected, const std::function<bool()>& fault,
                   const std::function<void()>& mend, const std::string& what) {
    Host host(check, PatternImage(40, 50));
    host.ExpectRun(Playing(Parameters(-20, 8, 1)), "a run storing -20, 8, Out from center");
    if (!fault()) {
        check.Expect(false, what + ": the failure could not be brought about");
        return;
    }
    FinishWatch watch;
    FaultPlan plan;
    plan.beforeStep = watch.Hook();
    host->SetFaultPlan(plan);
    RunRequest request;
    request.parameters = true;
    const RunOutcome outcome = host->Run(request);
    mend();
    check.Expect(outcome.result == expected && outcome.selector == selectorContinue,
                 what + ": " + Describe(outcome) + ", expected " + std::to_string(expected) +
                     " at Continue");
    check.Expect(watch.requestsEmpty, what + ": the failed dialog left requests in place");
    if (check.Expect(host->Block().paramHandle != nullptr, what + ": the module keeps no parameter block")) {
        const StoredParameters stored = ReadStored(host->Block().paramHandle);
        check.Expect(stored.amount == -20 && stored.ridges == 8 && stored.type == 1,
                     what + ": the failed dialog changed the stored parameters to " + Text(stored));
    }
    host.ExpectFinished(outcome, what);
    host.ExpectNothingHeld(what);
    host->SetFaultPlan(FaultPlan());
    const RunOutcome again = host->Run(request);
    check.Expect(again.result == resultOK || again.result == resultCancelled,
                 what + ", then mended: " + Describe(again) + ", expected the dialog to open");
    host.ExpectNothingHeld(what + ", then mended");
}

}  // namespace

void DialogClassTaken(ScenarioCheck& check, const char* className, int16_t expected) {
    if (!windowFaults.occupyClass) return;  // the linked module has no dialog to fail
    const EntryPoint entry = check.Entry();
    DialogFailure(check, expected, [&] { return windowFaults.occupyClass(entry, className); },
                  [&] { windowFaults.releaseClass(entry, className); },
                  std::string("the class ") + className + " taken");
}

void DialogCannotOpen(ScenarioCheck& check) {
    if (!windowFaults.refuseDialogs) return;
    DialogFailure(check, resultDialogFailed, windowFaults.refuseDialogs, windowFaults.allowDialogs,
                  "a dialog that cannot open");
}

}  // namespace validation

void SetWindowFaults(const WindowFaults& faults) { validation::windowFaults = faults; }

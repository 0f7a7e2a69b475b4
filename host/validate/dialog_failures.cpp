// Scenarios of the settings dialog failing as it is set up: a window class of the
// module taken before the dialog registers it, a dialog window the system refuses,
// a copy of the module whose style names cannot all be loaded.
#include <functional>
#include <string>

#include "boundary/result_codes.h"
#include "host/validate/groups.h"
#include "host/validate/kit.h"

namespace validation {

namespace {

constexpr const char* kNoDialog = "the linked module shows no dialog";

// One run of a dialog that fails as it is set up: the code `expected` at the first
// Continue, empty requests, the stored parameters (-20, 8, Out from center) kept,
// the run finished and nothing held.
void ExpectDialogFails(ScenarioCheck& check, Host& host, int16_t expected, const std::string& what) {
    FinishWatch watch;
    FaultPlan plan;
    plan.beforeStep = watch.Hook();
    host->SetFaultPlan(plan);
    RunRequest request;
    request.parameters = true;
    const RunOutcome outcome = host->Run(request);
    host->SetFaultPlan(FaultPlan());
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
}

// The dialog opens (and the validator's process cancels it), holding nothing after.
void ExpectDialogOpens(ScenarioCheck& check, Host& host, const std::string& what) {
    RunRequest request;
    request.parameters = true;
    const RunOutcome again = host->Run(request);
    check.Expect(again.result == resultOK || again.result == resultCancelled,
                 what + ": " + Describe(again) + ", expected the dialog to open");
    host.ExpectNothingHeld(what);
}

// The run before each dialog: it stores the parameters the failed dialogs keep.
void StoreParameters(Host& host, const std::string& prefix) {
    host.ExpectRun(Playing(Parameters(-20, 8, 1)), prefix + "a run storing -20, 8, Out from center");
}

// `fault` brings the failure about and `mend` takes it away again, after which
// the dialog opens.
void DialogFailure(ScenarioCheck& check, int16_t expected, const std::function<bool()>& fault,
                   const std::function<void()>& mend, const std::string& what) {
    Host host(check, PatternImage(40, 50));
    StoreParameters(host, "");
    if (!fault()) {
        check.Expect(false, what + ": the failure could not be brought about");
        return;
    }
    ExpectDialogFails(check, host, expected, what);
    mend();
    ExpectDialogOpens(check, host, what + ", then mended");
}

}  // namespace

void DialogClassTaken(ScenarioCheck& check, const char* className, int16_t expected) {
    const WindowFaults& windowFaults = check.Platform().windows;
    if (!windowFaults.occupyClass) return check.CannotRun(kNoDialog);
    const EntryPoint entry = check.Entry();
    DialogFailure(check, expected, [&] { return windowFaults.occupyClass(entry, className); },
                  [&] { windowFaults.releaseClass(entry, className); },
                  std::string("the class ") + className + " taken");
}

void DialogCannotOpen(ScenarioCheck& check) {
    const WindowFaults& windowFaults = check.Platform().windows;
    if (!windowFaults.refuseDialogs) return check.CannotRun(kNoDialog);
    DialogFailure(check, resultDialogFailed, windowFaults.refuseDialogs, windowFaults.allowDialogs,
                  "a dialog that cannot open");
}

void DialogStyleNameMissing(ScenarioCheck& check, uint16_t stringId) {
    const ModuleVariants& moduleVariants = check.Platform().variants;
    if (!moduleVariants.loadWithoutString) return check.CannotRun("the linked module has no copy to load");
    const std::string what = "string " + std::to_string(stringId) + " missing";
    const EntryPoint copy = moduleVariants.loadWithoutString(check.Entry(), stringId);
    if (!check.Expect(copy != nullptr, what + ": no copy of the module without it could be made")) return;
    {
        // The copy's sessions report into the scenario's own checks.
        ScenarioCheck copyCheck(copy, check.Platform());
        {
            Host host(copyCheck, PatternImage(40, 50));
            StoreParameters(host, what + ": ");
            ExpectDialogFails(copyCheck, host, resultOutOfMemory, what);
            // The first failure left no window class, hook or brush behind.
            ExpectDialogFails(copyCheck, host, resultOutOfMemory, what + ", a second time");
        }
        for (const std::string& failure : copyCheck.Report().failures) check.Expect(false, failure);
    }
    moduleVariants.unload(copy);
    Host host(check, PatternImage(40, 50));
    ExpectDialogOpens(check, host, what + " from a copy: the module's own dialog");
}

}  // namespace validation

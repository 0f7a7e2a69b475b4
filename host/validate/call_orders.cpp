// Scenarios of call orders: the steps in the orders a host may call them.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>

#include "boundary/result_codes.h"
#include "boundary/support.h"
#include "host/validate/groups.h"
#include "host/validate/kit.h"
#include "params/vocabulary.h"

namespace validation {

// The session is new, so About is the first call the module gets, with no run before it. The
// second call shows that the first left the module able to answer again.
void AboutFirst(ScenarioCheck& check) {
    Host host(check, PatternImage(40, 40));
    for (int call = 1; call <= 2; ++call) {
        const int16_t code = host->About();
        // The box shows until closed (the validator closes it) or cannot open;
        // either way the About call itself succeeds.
        check.Expect(code == resultOK, "About call " + std::to_string(call) + ": result " +
                                           std::to_string(code) + ", expected 0");
    }
    // The session's data slot starts at 0, so a nonzero value can only come from a call the module
    // has had. It is read after both calls and does not tell which of them set it.
    check.Expect(host->DataSlot() != 0, "About, the first call, created no record");
    host.ExpectNothingHeld("after About");
    host.ExpectAnswersLater("after About");
}

// Neither parameters nor play is set in the request, so Prepare is the first step of the run and
// no script supplies values. The rectangle is smaller than the 120 by 90 image, which leaves
// pixels outside it to compare.
void PrepareWithoutParameters(ScenarioCheck& check) {
    Host host(check, PatternImage(120, 90));
    const HostRect rect{10, 5, 100, 80};
    RunRequest request;
    request.filterRect = rect;
    host.ExpectRun(request, "a run without Parameters");
    const Changes changes = Compare(host->Source(), host->Result(), rect);
    // Without this check a module that wrote nothing at all would pass the next one, as it too
    // leaves the outside unchanged.
    check.Expect(changes.inside > 0, "a run without Parameters changed no pixel");
    check.Expect(changes.outside == 0, "a run changed " + std::to_string(changes.outside) +
                                           " pixels outside its filter rectangle");
    host.ExpectNothingHeld("after a run without Parameters");
    host.ExpectAnswersLater("after a run without Parameters");
}

void ParametersTwice(ScenarioCheck& check) {
    Host host(check, PatternImage(60, 70));
    int parametersCalls = 0;
    int16_t firstCall = 0;
    FaultPlan faults;
    faults.beforeStep = [&](FilterSession& session, int16_t selector) {
        if (selector == selectorParameters && parametersCalls++ % 2 == 0)
            firstCall = session.Step(selectorParameters);
        return StepAction::Proceed;
    };
    host->SetFaultPlan(faults);
    // Play mode 0 after Parameters: no dialog.
    RunRequest request = Playing(ScriptDescriptor{});
    request.parameters = true;
    host.ExpectRun(request, "Parameters twice on a new record, then a run");
    check.Expect(firstCall == 0, "the first of two Parameters calls: result " + std::to_string(firstCall));
    host.ExpectNothingHeld("after Parameters twice");

    // An existing block is never reset to the defaults.
    host->SetFaultPlan(FaultPlan());
    // The empty fault plan set just before keeps the hook out of this run, which only puts known
    // values into the block.
    host.ExpectRun(Playing(Parameters(-35, 7, 0)), "a run storing -35, 7, Around center");
    const Handle kept = host->Block().paramHandle;
    host->SetFaultPlan(faults);
    host.ExpectRun(request, "Parameters twice on a stored block, then a run");
    check.Expect(host->Block().paramHandle == kept, "Parameters replaced the host's parameter block");
    // The handle is read only when there is one. The script played was empty, so nothing in the
    // request could account for values other than -35, 7 and 0.
    if (kept) {
        const StoredParameters stored = ReadStored(kept);
        check.Expect(stored.amount == -35 && stored.ridges == 7 && stored.type == 0,
                     "Parameters changed the stored parameters to " + Text(stored));
    }
    host.ExpectNothingHeld("after Parameters twice on a stored block");
    host.ExpectAnswersLater("after Parameters twice");
}

// Checks that a second run on the same session depends on nothing the first one left, neither its
// pixels nor its parameters.
void TwoRuns(ScenarioCheck& check) {
    const HostImage image = PatternImage(300, 280);
    // The two runs differ in amount, ridges and type, so a value carried over from the first run
    // would be a wrong one in the second.
    const RunRequest runs[2] = {Playing(Parameters(45, 3, 0)), Playing(Parameters(-60, 12, 1))};
    Host host(check, image);
    host.ExpectRun(runs[0], "the first run");
    const Handle kept = host->Block().paramHandle;
    host.ExpectNothingHeld("after the first run");
    host.ExpectRun(runs[1], "the second run");
    check.Expect(host->Block().paramHandle == kept, "the second run replaced the parameter block");
    host.ExpectNothingHeld("after the second run");

    // The second run reads the source, so it must match a run of its own.
    const PixelBytes second = host->Result().pixels;
    host.Close();
    Host alone(check, image);
    alone.ExpectRun(runs[1], "the second run alone");
    // The pixels on the left were copied out before the first host was closed, so both results can
    // be compared although only one session is still in use.
    check.Expect(second == alone->Result().pixels,
                 "the second of two runs differs from the same run made alone");
}

// Run never gets to Start: the hook acts when Start is due, calls Finish itself and ends the run.
// The module thus sees Prepare followed directly by Finish.
void FinishAfterPrepare(ScenarioCheck& check) {
    bool reached = false;
    int16_t finished = 0;
    FaultPlan faults;
    faults.beforeStep = [&](FilterSession& session, int16_t selector) {
        if (selector != selectorStart) return StepAction::Proceed;
        // Recorded apart from the result because finished starts at 0: a run that failed in
        // Prepare would otherwise look like a Finish that succeeded.
        reached = true;
        finished = session.Step(selectorFinish);
        // EndRun keeps Run from calling Start and also its own Finish, so the call above stays the
        // only Finish of this run.
        return StepAction::EndRun;
    };
    Host host(check, PatternImage(50, 60), faults);
    host->Run(RunRequest());
    check.Expect(reached, "the run did not reach Start");
    check.Expect(finished == 0, "Finish right after Prepare: result " + std::to_string(finished));
    host.ExpectNothingHeld("after Finish right after Prepare");
    host.ExpectAnswersLater("after Finish right after Prepare");
}

void FinishAfterFailedStart(ScenarioCheck& check) {
    Host host(check, PatternImage(50, 300));
    host.ExpectRun(RunRequest(), "a first run");
    // The record and the block exist: the next allocation is one of the run's own.
    FaultPlan faults;
    // Run calls Finish by itself after a failed Start or Continue, but not after a failed Prepare.
    // With this set, Finish follows whichever step makes the failing allocation.
    faults.finishAlways = true;
    host->SetFaultPlan(faults);
    SupportFailAllocation(1);
    const RunOutcome outcome = host->Run(RunRequest());
    // Cleared before the checks, so that the run they may make later is not meant to meet a
    // failure.
    SupportFailAllocation(0);
    check.Expect(outcome.result == resultOutOfMemory,
                 "the run's first allocation failed: " + Describe(outcome) + ", expected -108");
    host.ExpectFinished(outcome, "the failed step");
    host.ExpectNothingHeld("after Finish after a failed Start");
    host.ExpectAnswersLater("after a failed Start");
}

// The abort test answers true from its first call on, so the run must stop in Continue. The plan
// does not force Finish: Run calls it itself after a failed Continue.
void FinishAfterAbort(ScenarioCheck& check) {
    FaultPlan faults;
    faults.abortAtTest = 1;
    Host host(check, PatternImage(100, 300), faults);
    const RunOutcome outcome = host->Run(RunRequest());
    host.ExpectFailure(outcome, resultStopped, selectorContinue, "an abort at the first test");
    host.ExpectFinished(outcome, "an abort");
    host.ExpectNothingHeld("after Finish after an abort");
    host.ExpectAnswersLater("after an abort");
}

// A host may end a run after any failed step without Finish. The next run must
// neither inherit the dialog of the unfinished one nor lose what it held.
void NoFinish(ScenarioCheck& check) {
    // Ending the run when Finish is due means the module never receives that call, whether the
    // steps before it succeeded or failed.
    FaultPlan noFinish;
    noFinish.beforeStep = [](FilterSession&, int16_t selector) {
        return selector == selectorFinish ? StepAction::EndRun : StepAction::Proceed;
    };
    {
        Host host(check, PatternImage(1, 11501), noFinish);
        RunRequest request;
        // Parameters succeeds first and leaves a dialog to be shown; Prepare then refuses the
        // area. The failure must be reported by Prepare, and the later run must not open that
        // dialog.
        request.parameters = true;
        host.ExpectFailure(host->Run(request), resultStopped, selectorPrepare,
                           "Parameters, then an area too large");
        host.ExpectAnswersLater("after an area too large with the dialog to come");
    }
    // With 1, Start fails before it has obtained anything. With 2, its first allocation has
    // succeeded when the second fails, so something may be left over for the next run to deal
    // with.
    for (int32_t allocation : {1, 2}) {
        const std::string what = "a Start whose allocation " + std::to_string(allocation) + " failed";
        Host host(check, PatternImage(40, 300));
        // This run creates the record and the parameter block, so that the allocations counted
        // afterwards fall in Start, the step the check below names. The plan without Finish is set
        // only after it, so this run ends normally.
        host.ExpectRun(RunRequest(), "a first run");
        host->SetFaultPlan(noFinish);
        SupportFailAllocation(allocation);
        const RunOutcome outcome = host->Run(RunRequest());
        SupportFailAllocation(0);
        host.ExpectFailure(outcome, resultOutOfMemory, selectorStart, what);
        host.ExpectAnswersLater("after " + what + ", without Finish");
    }
    {
        // The copy keeps the hook that drops Finish and adds the abort. Here Start has succeeded,
        // so the run is left with all that Start set up.
        FaultPlan aborting = noFinish;
        aborting.abortAtTest = 1;
        Host host(check, PatternImage(40, 300), aborting);
        host.ExpectFailure(host->Run(RunRequest()), resultStopped, selectorContinue, "an abort");
        host.ExpectAnswersLater("after an abort without Finish");
    }
}

// The hook calls Finish once and then lets Run make its own call, so the module gets two in a row.
// The second is the one the outcome reports.
void FinishTwice(ScenarioCheck& check) {
    // Starts at -1 so that a run that never came to Finish fails the check for 0 below.
    int16_t extra = -1;
    FaultPlan faults;
    faults.beforeStep = [&](FilterSession& session, int16_t selector) {
        if (selector == selectorFinish) extra = session.Step(selectorFinish);
        return StepAction::Proceed;
    };
    Host host(check, PatternImage(60, 60), faults);
    const RunOutcome outcome = host->Run(RunRequest());
    host.ExpectSuccess(outcome, "a run ended by two Finish calls");
    check.Expect(extra == 0, "the first of two Finish calls: result " + std::to_string(extra));
    host.ExpectNothingHeld("after two Finish calls");
    host.ExpectAnswersLater("after two Finish calls");
}

void SelectorsOutOfRange(ScenarioCheck& check) {
    // Takes in both ends of the int16_t range and negative values, not just numbers above the
    // selectors in use.
    const int16_t kBadSelectors[] = {6, 7, 100, 32767, -1, -2, -32768};
    const HostImage image = PatternImage(300, 280);
    const RunRequest request = Playing(Parameters(70, 4, 0));
    // Works on the session it is given, so it serves both outside a run and from within the hook,
    // where Run passes its own session.
    auto expectRefused = [&](FilterSession& session, const std::string& when) {
        for (int16_t selector : kBadSelectors) {
            const int16_t code = session.Step(selector);
            check.Expect(code == resultBadSelector, "selector " + std::to_string(selector) + " " + when +
                                                        ": result " + std::to_string(code) +
                                                        ", expected -30100");
        }
    };
    PixelBytes expected;
    {
        // The reference run has a session of its own, gone at the end of this block, so the bytes
        // kept in expected come from a module that was never sent an unknown selector.
        Host reference(check, image);
        reference.ExpectRun(request, "the run without unknown selectors");
        expected = reference->Result().pixels;
    }
    int continues = 0;
    FaultPlan faults;
    faults.beforeStep = [&](FilterSession& session, int16_t selector) {
        // The count rises only at Continue. At 2 the first Continue has returned and the second
        // has not been called, so the bad selectors arrive while the module is in the middle of
        // its work.
        if (selector == selectorContinue && ++continues == 2) expectRefused(session, "between two tiles");
        return StepAction::Proceed;
    };
    Host host(check, image, faults);
    // At this point the session has made no call, so the refusal must also work while the data
    // slot is still 0.
    expectRefused(host.Session(), "as the first call");
    host.ExpectRun(request, "a run with unknown selectors between its tiles");
    // A count above 2 means that Run came to a third Continue, so the run went on after the
    // selectors refused before the second.
    check.Expect(continues > 2, "the run had no second tile");
    check.Expect(host->Result().pixels == expected,
                 "unknown selectors in the middle of a run changed its result");
    host.ExpectNothingHeld("after unknown selectors");
    host.ExpectAnswersLater("after unknown selectors");
}

// How the dialog ends is not fixed, so several results are accepted. What is fixed is that a run
// that fails must leave the stored values as they were and must still be finished.
void DialogPass(ScenarioCheck& check) {
    Host host(check, PatternImage(80, 90));
    host.ExpectRun(Playing(Parameters(-20, 8, 1)), "a run storing -20, 8, Out from center");
    FinishWatch watch;
    FaultPlan faults;
    faults.beforeStep = watch.Hook();
    host->SetFaultPlan(faults);
    RunRequest request;
    request.parameters = true;  // the user is to see the dialog
    const RunOutcome outcome = host->Run(request);
    // OK, Cancel (the validator's own process closes dialogs), or a dialog that cannot open.
    const int16_t accepted[] = {resultOK, resultCancelled, resultDialogFailed, resultStopped,
                                resultOutOfMemory};
    const bool known = std::find(std::begin(accepted), std::end(accepted), outcome.result) != std::end(accepted);
    check.Expect(known && outcome.hostError.empty(), "a run with the dialog: " + Describe(outcome));
    // After an accepted dialog the values may rightly have changed, so they are compared only when
    // the run failed, and only if there is a block to read.
    if (outcome.result != 0 && host->Block().paramHandle) {
        // Parameters only asks for the dialog; it is shown in Continue. A failure reported by
        // Parameters, Prepare or Start is therefore an error here, even when its result is among
        // those accepted above.
        check.Expect(outcome.selector == selectorContinue,
                     "the dialog failed outside the first Continue: " + Describe(outcome));
        check.Expect(watch.requestsEmpty, "a failed dialog left requests in place");
        const StoredParameters stored = ReadStored(host->Block().paramHandle);
        check.Expect(stored.amount == -20 && stored.ridges == 8 && stored.type == 1,
                     "a failed dialog changed the stored parameters to " + Text(stored));
    }
    // Holds for each accepted result: Run calls Finish after a success and after a failed Continue
    // alike.
    host.ExpectFinished(outcome, "the dialog pass");
    host.ExpectNothingHeld("after the dialog pass");
    host.ExpectAnswersLater("after the dialog pass");
}

}  // namespace validation

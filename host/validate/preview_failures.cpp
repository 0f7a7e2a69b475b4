// The preview's failure paths: a dialog run over a picture with transparency and
// mask planes, its preview shown through the host's displayProc, meets one fault
// (an allocation, the host failing or short of memory, the host's cancel, a host
// whose output has more mask planes than its input). The
// validator's process cancels the dialog once it has shown, and the preview paints
// as it appears; each run must end with a known code, be finished and leave no
// block live once the dialog has ended.
#include <algorithm>
#include <functional>
#include <string>

#include "boundary/result_codes.h"
#include "boundary/support.h"
#include "host/validate/groups.h"
#include "host/validate/kit.h"
#include "resources/resource_ids.h"

namespace validation {

namespace {

constexpr const char* kNoPreview = "the linked module shows no preview";

// Transparency, two layer masks and an inverted mask, which the preview carries
// in planes of its own.
SessionOptions LayeredPreview(const ScenarioCheck& check) {
    SessionOptions options;
    options.displayProc = check.Platform().previewDisplay;
    options.addLayerMasks = 2;
    options.addInvertedMasks = 1;
    return options;
}

// One dialog run with `options`; `arm` runs before the dialog's Continue. Unless
// the module ended the dialog itself with `expected`, it ends as Cancel ends it
// (or could not open, where the module has no dialog).
void PreviewFault(ScenarioCheck& check, Host& host, const SessionOptions& options, int16_t expected,
                  const std::function<void()>& arm, const std::string& what) {
    host->SetOptions(options);
    FaultPlan faults;
    faults.beforeStep = [&](FilterSession&, int16_t selector) {
        if (selector == selectorContinue) arm();
        return StepAction::Proceed;
    };
    host->SetFaultPlan(faults);
    RunRequest request;
    request.parameters = true;
    const RunOutcome outcome = host->Run(request);
    SupportFailAllocation(0);
    host->SetFaultPlan(FaultPlan());
    const bool known = outcome.result == expected || outcome.result == resultCancelled ||
                       outcome.result == resultDialogFailed;
    check.Expect(known && (outcome.result == 0 || outcome.selector == selectorContinue),
                 what + ": " + Describe(outcome) + ", expected " + std::to_string(expected) +
                     " or the dialog's Cancel at Continue");
    host.ExpectFinished(outcome, what);
    host.ExpectNothingHeld(what);
}

}  // namespace

void PreviewAllocationFailures(ScenarioCheck& check, int32_t first, int32_t last) {
    if (!check.Platform().previewDisplay) return check.CannotRun(kNoPreview);
    Host host(check, PatternImage(240, 320, 3, 1), LayeredPreview(check));
    int32_t made = SupportAllocationCount();
    PreviewFault(check, host, LayeredPreview(check), resultCancelled, [&] { made = SupportAllocationCount(); },
                 "a dialog with its preview");
    made = SupportAllocationCount() - made;
    for (int32_t k = first; k <= std::min(last, made); ++k)
        PreviewFault(check, host, LayeredPreview(check), resultOutOfMemory, [k] { SupportFailAllocation(k); },
                     "allocation " + std::to_string(k) + " of the dialog's " + std::to_string(made) + " failing");
    host.ExpectAnswersLater("after the preview's allocation failures");
}

void PreviewHostAnswer(ScenarioCheck& check, int16_t code, int32_t from, const std::string& what) {
    if (!check.Platform().previewDisplay) return check.CannotRun(kNoPreview);
    Host host(check, PatternImage(200, 260, 3, 1), LayeredPreview(check));
    SessionOptions options = LayeredPreview(check);
    options.advanceStateAnswer = code;
    options.advanceStateAnswerFrom = from;
    // The host's cancel ends the dialog with -128, as Cancel would.
    PreviewFault(check, host, options, code == resultCancelled ? resultCancelled : resultOK, [] {}, what);
    host.ExpectAnswersLater("after " + what);
}

void MoreOutputMasks(ScenarioCheck& check, bool magnifiedPreview) {
    SessionOptions options = LayeredPreview(check);
    options.inputMasksWithheld = 1;  // one layer mask in and two out, no inverted mask in and one out
    const HostImage image = PatternImage(200, 260, 3, 1);
    if (!magnifiedPreview) {
        Host host(check, image, options);
        host.ExpectRun(RunRequest(), "a run of a host with more masks out than in");
        host.ExpectNothingHeld("after the run with more masks out than in");
        return;
    }
    const WindowFaults& windowFaults = check.Platform().windows;
    if (!check.Platform().previewDisplay || !windowFaults.pressDialogButton) return check.CannotRun(kNoPreview);
    Host host(check, image, options);
    // Once the first (reduced) render has asked for its pixels, "+" twice: the next
    // render is a magnified one, and the dialog is cancelled only once it has asked
    // for its first tile.
    int renders = 0;
    FaultPlan plan;
    plan.beforeAdvanceState = [&](const FilterParamBlock& block) {
        if (RectIsEmpty(block.outputRect)) return;  // a proxy's build
        if (++renders == 1) {
            windowFaults.pressDialogButton(IDC_ZOOM_IN);
            windowFaults.pressDialogButton(IDC_ZOOM_IN);
        } else if (renders == 2) {
            windowFaults.holdDialogCancels(false);
        }
    };
    host->SetFaultPlan(plan);
    windowFaults.holdDialogCancels(true);
    RunRequest request;
    request.parameters = true;
    const RunOutcome outcome = host->Run(request);
    windowFaults.holdDialogCancels(false);
    host->SetFaultPlan(FaultPlan());
    const std::string what = "a magnified preview of a host with more masks out than in";
    check.Expect(outcome.result == resultCancelled && outcome.selector == selectorContinue,
                 what + ": " + Describe(outcome) + ", expected the dialog's Cancel at Continue");
    check.Expect(renders >= 2, what + ": the preview rendered " + std::to_string(renders) +
                                   " times, never magnified");
    host.ExpectFinished(outcome, what);
    host.ExpectNothingHeld(what);
    host.ExpectAnswersLater("after " + what);
}

}  // namespace validation

// Scenarios of the host's services: missing, silent or unusual ones.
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

// The run itself must succeed; only the recording has to be absent. The closing clean run restores
// the default options, so it has to come after the check of Recorded().
void NoScripting(ScenarioCheck& check) {
    SessionOptions options;
    options.scripting = false;
    Host host(check, PatternImage(60, 60), options);
    host.ExpectRun(RunRequest(), "a run without scripting");
    check.Expect(!host->Recorded(), "a run without scripting recorded something");
    host.ExpectNothingHeld("after a run without scripting");
    host.ExpectAnswersLater("after a run without scripting");
}

// Start must refuse a host that lacks the service, leave no pixel request behind and still be
// followed by a successful Finish. The clean run at the end gets the service back with the default
// options.
void MissingService(ScenarioCheck& check, bool propertyServices) {
    const std::string what = propertyServices ? "no property services" : "no aux services";
    // The hook keeps a pointer to `watch`, so `watch` is declared before the host and outlives
    // every run of the session.
    FinishWatch watch;
    SessionOptions options;
    (propertyServices ? options.propertyServices : options.auxServices) = false;
    FaultPlan faults;
    faults.beforeStep = watch.Hook();
    Host host(check, PatternImage(60, 60), options, faults);
    const RunOutcome outcome = host->Run(RunRequest());
    host.ExpectFailure(outcome, resultHostLacking, selectorStart, what);
    // The flag starts false and is set only when Finish is reached, so this check also fails if
    // Finish was never called.
    check.Expect(watch.requestsEmpty, what + ": Start requested pixels");
    host.ExpectFinished(outcome, what + " at Start");
    host.ExpectNothingHeld("after " + what);
    host.ExpectAnswersLater("after " + what);
}

// With no answer written, the module has to get by without the host's interpolation setting: the
// run is expected to succeed, not to be refused.
void SilentGetProperty(ScenarioCheck& check) {
    SessionOptions options;
    options.answerInterpolation = false;
    Host host(check, PatternImage(60, 60), options);
    host.ExpectRun(RunRequest(), "a host whose getProperty writes nothing");
    host.ExpectNothingHeld("after a silent getProperty");
    host.ExpectAnswersLater("after a silent getProperty");
}

void NoCapability(ScenarioCheck& check) {
    // Zero, -1 and the lowest int8_t value, so a signed comparison and a test for zero alone would
    // give different answers. std::to_string promotes the value to int and prints -128 as a
    // number.
    for (int8_t capability : {int8_t(0), int8_t(-1), int8_t(-128)}) {
        const std::string what = "hostCapability " + std::to_string(capability);
        SessionOptions options;
        options.hostCapability = capability;
        Host host(check, PatternImage(40, 50), options);
        RunRequest request;
        request.parameters = true;
        host.ExpectFailure(host->Run(request), resultHostLacking, selectorParameters, what);
        // Parameters must create the block before it refuses. The host keeps that block, and
        // KeptBlocks allows for it in the next check.
        check.Expect(host->Block().paramHandle != nullptr, what + ": Parameters created no parameter block");
        host.ExpectNothingHeld("after " + what);
        // Only Parameters needs the capability.
        host.ExpectRun(RunRequest(), what + ", a run without Parameters");
        host.ExpectAnswersLater("after " + what);
    }
}

// Runs the same selection twice, once with the host blending and once with the module weighting,
// and expects the same limits on what changes in both.
void Selections(ScenarioCheck& check) {
    const HostImage image = PatternImage(90, 240);
    // The rectangle covers columns 20 to 199 and the selection starts at 80, so columns 20 to 79
    // lie inside the rectangle but unselected. They show whether the selection is respected and
    // not just the rectangle.
    const HostRect rect{10, 20, 80, 200};
    const int32_t firstSelected = 80;
    for (bool hostHandlesExtras : {false, true}) {
        const std::string what = hostHandlesExtras ? "a selection the host blends" : "a selection the module weights";
        SessionOptions options;
        options.hostHandlesExtras = hostHandlesExtras;
        // The host gets a copy of `image`, which stays untouched as the reference for the
        // comparison below.
        Host host(check, image, options);
        host->SetSelection(RampSelection(image.rows, image.cols, firstSelected));
        host.ExpectRun(Playing(Parameters(60, 5, 2), rect), what);
        size_t unselectedChanged = 0, selectedChanged = 0;
        for (int32_t r = 0; r < image.rows; ++r)
            for (int32_t c = 0; c < image.cols; ++c) {
                const bool differs = std::memcmp(image.PixelAt(r, c), host->Result().PixelAt(r, c),
                                                 size_t(image.Planes())) != 0;
                // A pixel may change only if it is both selected and inside the rectangle: column
                // 79 counts as unselected in every row, and so does column 210, which is selected
                // but lies right of the rectangle.
                if (differs) ++(c < firstSelected || !Inside(rect, r, c) ? unselectedChanged : selectedChanged);
            }
        check.Expect(unselectedChanged == 0, what + ": " + std::to_string(unselectedChanged) +
                                                 " unselected pixels changed");
        // Without this check, a run that changed nothing at all would pass the one above.
        check.Expect(selectedChanged > 0, what + ": no selected pixel changed");
        // The flag in the block must follow the host's offer: set when the host handles the
        // extras, clear when the module has to do the weighting itself.
        check.Expect(host->Block().hostBlendsMask == hostHandlesExtras,
                     what + ": hostBlendsMask left " + std::to_string(host->Block().hostBlendsMask));
        host.ExpectNothingHeld("after " + what);
        host.ExpectAnswersLater("after " + what);
    }
}

// Seven plane layouts, each with and without the host's extras, make 14 sessions. Only pixels
// outside the rectangle are checked, so a run that changes nothing inside it passes too.
void LayerPlanes(ScenarioCheck& check) {
    struct Case {
        const char* name;
        int16_t colour, alpha, layerMasks, invertedMasks;
    };
    // The numbers are colour planes, transparency planes, added layer masks and added inverted
    // masks. The first two shape the picture; the mask counts go into the session options.
    const Case cases[] = {
        {"transparency", 3, 1, 0, 0},
        {"transparency and a layer mask", 3, 1, 1, 0},
        {"transparency and an inverted mask", 3, 1, 0, 1},
        {"transparency and both masks", 3, 1, 1, 1},
        {"a layer mask without transparency", 3, 0, 1, 0},
        {"two inverted masks without transparency", 3, 0, 0, 2},
        {"gray with transparency and a layer mask", 1, 1, 1, 0},
    };
    const HostRect rect{5, 10, 55, 75};
    for (const Case& c : cases) {
        for (bool hostHandlesExtras : {false, true}) {
            const std::string what = std::string(c.name) + (hostHandlesExtras ? ", the host's extras" : "");
            SessionOptions options;
            options.hostHandlesExtras = hostHandlesExtras;
            options.addLayerMasks = c.layerMasks;
            options.addInvertedMasks = c.invertedMasks;
            Host host(check, PatternImage(60, 80, c.colour, c.alpha), options);
            host.ExpectRun(Playing(Parameters(50, 4, 0), rect), what);
            const Changes changes = Compare(host->Source(), host->Result(), rect);
            check.Expect(changes.outside == 0, what + ": pixels outside the filter rectangle changed");
            host.ExpectNothingHeld("after " + what);
        }
    }
}

void Interpolations(ScenarioCheck& check) {
    // Small values, zero, negatives and both ends of int32_t: whatever number the host answers,
    // the run must succeed. A module that used the value as an index unchecked would be caught by
    // the large ones.
    const int32_t values[] = {1, 2, 3, 0, 4, -1, 1000, std::numeric_limits<int32_t>::min(),
                              std::numeric_limits<int32_t>::max()};
    for (int32_t value : values) {
        const std::string what = "\"intp\" " + std::to_string(value);
        SessionOptions options;
        options.interpolation = value;
        Host host(check, PatternImage(50, 70), options);
        host.ExpectRun(Playing(Parameters(30, 5, 1)), what);
        host.ExpectNothingHeld("after " + what);
    }
}

// One session makes both runs, so the only differences between them are the dialog and what the
// first run left behind. The first must succeed, the second must fail at Prepare with
// resultOutOfMemory.
void NoMemory(ScenarioCheck& check) {
    SessionOptions options;
    options.memoryLimit = 0;
    Host host(check, PatternImage(50, 70), options);
    // The limit only matters to the dialog's preview.
    host.ExpectRun(RunRequest(), "memoryLimit 0 without the dialog");
    RunRequest dialog;
    dialog.parameters = true;
    host.ExpectFailure(host->Run(dialog), resultOutOfMemory, selectorPrepare, "memoryLimit 0 with the dialog");
    host.ExpectNothingHeld("after memoryLimit 0");
    // This restores the default memory limit before its clean run; the check of held blocks above
    // still belongs to the failed dialog run.
    host.ExpectAnswersLater("after memoryLimit 0");
}

}  // namespace validation

// Scenarios of allocation failures: each allocation of a clean run failed in turn.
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

// Counts the allocations of a clean run, then fails each one in turn on a new
// session: -108, a run that still finishes, nothing held, and a clean run after.
void AllocationFailures(ScenarioCheck& check, int style, bool selection) {
    const HostImage image = PatternImage(90, 300);
    const RunRequest request = Playing(Parameters(30, 4, style));
    auto select = [&](Host& host) {
        if (selection) host->SetSelection(RampSelection(image.rows, image.cols, 40));
    };
    int32_t sites = 0;
    {
        Host host(check, image);
        select(host);
        const int32_t before = SupportAllocationCount();
        host.ExpectRun(request, "the clean run");
        sites = SupportAllocationCount() - before;
    }
    check.Expect(sites > 0, "a clean run made no allocation");
    for (int32_t k = 1; k <= sites; ++k) {
        const std::string site = "allocation " + std::to_string(k) + " of " + std::to_string(sites);
        FaultPlan faults;
        faults.finishAlways = true;
        Host host(check, image, faults);
        select(host);
        SupportFailAllocation(k);
        const RunOutcome outcome = host->Run(request);
        SupportFailAllocation(0);
        check.Expect(outcome.result == resultOutOfMemory,
                     site + " failed: " + Describe(outcome) + ", expected -108");
        host.ExpectFinished(outcome, site + " failed");
        host.ExpectNothingHeld("after " + site + " failed");
        host.ExpectAnswersLater("after " + site + " failed");
    }
}

}  // namespace validation

// Scenarios of aborts: at a chosen row of a chosen tile, and with every worker busy.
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

namespace {

int32_t Pick(Place place, int32_t count) {  // 0-based
    return place == kFirst ? 0 : place == kMiddle ? count / 2 : count - 1;
}

}  // namespace

// With one worker the module tests abort once per row, in the order of the tile
// walk: left to right, then top to bottom, in tiles of at most 256 x 256.
void AbortAt(ScenarioCheck& check, Place tile, Place row) {
    const int32_t rows = 300, cols = 520;
    std::vector<int32_t> heights;  // of every tile, in walk order
    for (int32_t top = 0; top < rows; top += 256)
        for (int32_t left = 0; left < cols; left += 256) heights.push_back(std::min(256, rows - top));
    const int32_t t = Pick(tile, int32_t(heights.size()));
    int32_t test = Pick(row, heights[size_t(t)]) + 1;
    for (int32_t i = 0; i < t; ++i) test += heights[size_t(i)];

    if (!check.Expect(SupportSetThreadCount(1) == 1, "the worker count cannot be set to 1")) return;
    Host host(check, PatternImage(rows, cols));
    host.ExpectRun(RunRequest(), "a clean run before the abort");
    const PixelBytes before = host->Result().pixels;
    FaultPlan faults;
    faults.abortAtTest = test;
    host->SetFaultPlan(faults);
    const std::string where = std::string("an abort at the ") + kPlaceNames[row] + " row of the " +
                              kPlaceNames[tile] + " tile (test " + std::to_string(test) + ")";
    const RunOutcome outcome = host->Run(Playing(Parameters(-50, 9, 1)));
    host.ExpectFailure(outcome, resultStopped, selectorContinue, where);
    check.Expect(host->AbortTests() == test, where + ": the module tested abort " +
                                                 std::to_string(host->AbortTests()) + " times");
    host.ExpectFinished(outcome, where);
    check.Expect(host->Result().pixels == before, where + " left pixels of the run in the result");
    host.ExpectNothingHeld("after " + where);
    host.ExpectAnswersLater("after " + where);
}

// Every worker busy: worker 0 stops, the others finish their rows.
void AbortWithEveryWorker(ScenarioCheck& check) {
    FaultPlan faults;
    faults.abortAtTest = 2;
    Host host(check, PatternImage(300, 520), faults);
    const RunOutcome outcome = host->Run(Playing(Parameters(80, 2, 0)));
    host.ExpectFailure(outcome, resultStopped, selectorContinue, "an abort with every worker");
    check.Expect(host->Result().pixels == host->Source().pixels, "an aborted run changed the result");
    host.ExpectNothingHeld("after an abort with every worker");
    host.ExpectAnswersLater("after an abort with every worker");
}

}  // namespace validation

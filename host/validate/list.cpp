// The list of the validator's scenarios, their names and the quick subset, and
// how one scenario runs and reports.
#include "host/validate/scenarios.h"

#include <exception>

#include "boundary/result_codes.h"
#include "boundary/support.h"
#include "host/validate/groups.h"
#include "params/vocabulary.h"
#include "resources/resource_ids.h"

namespace {

using namespace validation;

// Gives the last field of a table entry a readable name; entries that open no window leave the
// field out.
constexpr bool kShowsWindows = true;

// Builds the whole list once, in the order the scenarios are listed. An entry holds a name,
// whether it belongs to the quick subset, the function to run and, where it applies, the window
// flag. Names must be unique, because FindScenario returns the first match.
std::vector<Scenario> MakeScenarios() {
    // Functions with further arguments are wrapped in lambdas, since a scenario takes only the
    // ScenarioCheck. The two preview allocation entries cover 1 to 10 and 11 to 1000: if one bound
    // moves, the other must follow, or a site is skipped or tested twice.
    std::vector<Scenario> list = {
        {"order/about-first", true, AboutFirst, kShowsWindows},
        {"order/prepare-without-parameters", true, PrepareWithoutParameters},
        {"order/parameters-twice", true, ParametersTwice},
        {"order/two-runs", true, TwoRuns},
        {"order/finish-after-prepare", true, FinishAfterPrepare},
        {"order/finish-after-failed-start", true, FinishAfterFailedStart},
        {"order/finish-after-abort", true, FinishAfterAbort},
        {"order/finish-twice", false, FinishTwice},
        {"order/no-finish", true, NoFinish},
        {"order/selectors-out-of-range", true, SelectorsOutOfRange},
        {"order/dialog-pass", true, DialogPass, kShowsWindows},
        {"dialog/preview-class-taken", true, [](ScenarioCheck& c) { DialogClassTaken(c, "Preview", resultStopped); },
         kShowsWindows},
        {"dialog/slider-class-taken", false, [](ScenarioCheck& c) { DialogClassTaken(c, "slider", resultDialogFailed); },
         kShowsWindows},
        {"dialog/cannot-open", true, DialogCannotOpen, kShowsWindows},
        // The style list's names, first to last, and its end mark.
        {"dialog/style-name-missing/first", true, [](ScenarioCheck& c) { DialogStyleNameMissing(c, IDS_STYLE_AROUND_CENTER); },
         kShowsWindows},
        {"dialog/style-name-missing/last", true, [](ScenarioCheck& c) { DialogStyleNameMissing(c, IDS_STYLE_POND_RIPPLES); },
         kShowsWindows},
        {"dialog/style-name-missing/end-mark", true, [](ScenarioCheck& c) { DialogStyleNameMissing(c, IDS_STYLE_LIST_END); },
         kShowsWindows},
        // Each dialog takes a while to show: the allocation sites are shared out.
        {"preview/allocation-failures/first-10", false, [](ScenarioCheck& c) { PreviewAllocationFailures(c, 1, 10); },
         kShowsWindows},
        {"preview/allocation-failures/the-rest", false, [](ScenarioCheck& c) { PreviewAllocationFailures(c, 11, 1000); },
         kShowsWindows},
        {"preview/host-fails-first-request", true,
         [](ScenarioCheck& c) { PreviewHostAnswer(c, -1, 1, "a failure at the first preview request"); }, kShowsWindows},
        {"preview/host-fails-later-request", false,
         [](ScenarioCheck& c) { PreviewHostAnswer(c, -30, 2, "a failure at the render's request"); }, kShowsWindows},
        {"preview/host-memory-full", false,
         [](ScenarioCheck& c) { PreviewHostAnswer(c, resultOutOfMemory, 1, "memory full at the first preview request"); },
         kShowsWindows},
        {"preview/host-cancels-build", true,
         [](ScenarioCheck& c) { PreviewHostAnswer(c, resultCancelled, 1, "the host's cancel during the proxy's build"); },
         kShowsWindows},
        {"host/more-output-masks", true, [](ScenarioCheck& c) { MoreOutputMasks(c, false); }},
        {"preview/more-output-masks", true, [](ScenarioCheck& c) { MoreOutputMasks(c, true); }, kShowsWindows},
        {"preview/host-cancels-render", false,
         [](ScenarioCheck& c) { PreviewHostAnswer(c, resultCancelled, 2, "the host's cancel during the render"); },
         kShowsWindows},
    };
    // Three styles, each with and without a selection, make six scenarios. Only the first style
    // with a selection is quick. The lambda copies its loop variables because it runs long after
    // the loop has ended.
    for (int style = 0; style < 3; ++style)
        for (bool selection : {false, true})
            list.push_back({std::string("allocation/") + kStyleTerms[style].commandName + (selection ? "/selection" : "/plain"),
                            style == 0 && selection,
                            [=](ScenarioCheck& check) { AllocationFailures(check, style, selection); }});
    // All nine pairs of tile and row, named like "abort/tile-middle/row-last". That pair and the
    // last tile's first row are the two in the quick subset.
    for (Place tile : {kFirst, kMiddle, kLast})
        for (Place row : {kFirst, kMiddle, kLast})
            list.push_back({std::string("abort/tile-") + kPlaceNames[tile] + "/row-" + kPlaceNames[row],
                            (tile == kMiddle && row == kLast) || (tile == kLast && row == kFirst),
                            [=](ScenarioCheck& check) { AbortAt(check, tile, row); }});
    list.push_back({"abort/every-worker", true, AbortWithEveryWorker});

    struct Shape {
        int32_t cols, rows;
        bool quick;
    };
    // Columns come first. Geometry doubles the longer side, 23000 for 11500 and 23002 for 11501,
    // and compares it with kLargestDoubledSide, so this table does not say which sizes must be
    // refused. Long shapes are listed in both directions, with at most one of the two quick.
    const Shape shapes[] = {{1, 1, true},      {1, 300, true},  {300, 1, false},    {2, 2, true},
                            {257, 1, false},   {1, 257, false}, {11500, 1, true},   {1, 11500, false},
                            {11501, 1, true},  {1, 11501, false}};
    // Capturing by value copies the Shape itself although `s` is a reference, which is needed
    // because the array is gone by the time a scenario runs.
    for (const Shape& s : shapes)
        list.push_back({"geometry/" + std::to_string(s.cols) + "x" + std::to_string(s.rows), s.quick,
                        [=](ScenarioCheck& check) { Geometry(check, s.cols, s.rows); }});
    list.push_back({"geometry/filter-rectangles", true, FilterRectangles});
    // Scale 1 gives 39 shapes with sides up to 20. The large variant below runs 78 shapes at
    // scales 6 and 13, with sides up to 260, and stays out of the quick subset.
    list.push_back({"geometry/aspects", true, [](ScenarioCheck& check) { Aspects(check, {1}); }});
    list.push_back({"geometry/aspects-large", false, [](ScenarioCheck& check) { Aspects(check, {6, 13}); }});

    list.push_back({"host/no-scripting", true, NoScripting});
    // The argument picks the service to take away: true for the property services, false for the
    // aux services.
    list.push_back({"host/no-property-services", true, [](ScenarioCheck& c) { MissingService(c, true); }});
    list.push_back({"host/no-aux-services", true, [](ScenarioCheck& c) { MissingService(c, false); }});
    list.push_back({"host/silent-get-property", true, SilentGetProperty});
    list.push_back({"host/no-capability", true, NoCapability});
    list.push_back({"host/selection", true, Selections});
    list.push_back({"host/layer-planes", true, LayerPlanes});
    list.push_back({"host/interpolation", true, Interpolations});
    list.push_back({"host/memory-limit-zero", true, NoMemory});

    // Both ends of int16_t with -1 and 0, used alone in the quick scenario. The longer list below
    // adds values in between and is joined by 60 random cases.
    const std::vector<int16_t> extremes = {-32768, -1, 0, 32767};
    const std::vector<int16_t> many = {-32768, -32767, -1000, -101, -57, -1, 0, 1, 2, 3, 21, 57, 101, 1000, 32767};
    // The last argument of the random scenarios is a fixed seed, and each of the four has its own,
    // so the longer ones do not just repeat the start of the quick ones.
    list.push_back({"data/random-parameters", true, [](ScenarioCheck& c) { RandomParameters(c, 8, 1); }});
    list.push_back({"data/random-parameters-many", false, [](ScenarioCheck& c) { RandomParameters(c, 120, 2); }});
    // The lambda takes a copy of the vector, which is local to this function and gone before the
    // scenario runs.
    list.push_back({"data/damaged-block", true, [=](ScenarioCheck& c) { DamagedBlock(c, extremes, 0); }});
    list.push_back({"data/damaged-block-many", false, [=](ScenarioCheck& c) { DamagedBlock(c, many, 60); }});
    list.push_back({"data/scripts", true, Scripts});
    list.push_back({"data/random-scripts", true, [](ScenarioCheck& c) { RandomScripts(c, 12, 3); }});
    list.push_back({"data/random-scripts-many", false, [](ScenarioCheck& c) { RandomScripts(c, 300, 4); }});
    return list;
}

}  // namespace

// Records the text only on failure and hands `ok` back, so a caller can stop where further checks
// would make no sense.
bool ScenarioCheck::Expect(bool ok, const std::string& what) {
    if (!ok) report_.failures.push_back(what);
    return ok;
}

// Failures come before the reason for not running, so that reason shows only when nothing failed.
// With three failures the text is the first one followed by "(and 2 more)".
std::string ScenarioReport::Summary() const {
    if (failures.empty()) return notRun.empty() ? "passed" : "could not run: " + notRun;
    std::string text = failures.front();
    if (failures.size() > 1) text += " (and " + std::to_string(failures.size() - 1) + " more)";
    return text;
}

// The list is built on the first call and never changed afterwards, so references to it and
// pointers to its entries stay valid until the program ends.
const std::vector<Scenario>& ValidationScenarios() {
    static const std::vector<Scenario> list = MakeScenarios();
    return list;
}

// The name must match exactly, including its group, as in "geometry/1x300"; an unknown name gives
// a null pointer.
const Scenario* FindScenario(const std::string& name) {
    for (const Scenario& scenario : ValidationScenarios())
        if (scenario.name == name) return &scenario;
    return nullptr;
}

ScenarioReport RunScenario(const Scenario& scenario, EntryPoint entry, const ValidationPlatform& platform) {
    // Created outside the try block because a Host destroyed by an exception still reports its
    // leftover blocks to it.
    ScenarioCheck check(entry, platform);
    try {
        scenario.run(check);
    } catch (const std::exception& e) {
        // An exception becomes one more failure instead of ending the whole validation. It is
        // added after those already recorded, so Summary still leads with the earliest. Anything
        // not derived from std::exception passes through to the caller.
        check.Expect(false, std::string("the host gave up: ") + e.what());
    }
    // These settings belong to the support library and not to a session, so they would carry over
    // into the next scenario. Both are set back to 0 here, also after a caught exception.
    SupportFailAllocation(0);
    SupportSetThreadCount(0);
    return check.Report();
}

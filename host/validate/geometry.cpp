// Scenarios of geometry: image sizes, filter rectangles and aspects.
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

// A run with the defaults changes nothing outside the filter rectangle; one with
// Amount 0 and nearest sampling gives back every pixel exactly (the pixel maps
// onto itself, and the tiles cover the rectangle once).
void ExpectGeometry(ScenarioCheck& check, Host& host, const HostRect& rect, const std::string& name) {
    // The session still has the options it was built with here; nearest sampling is set only for
    // the runs further down.
    const RunOutcome outcome = host->Run(Playing(Parameters(40, 6, 2), rect));
    // Without a finished run there is no result worth comparing, so a failure here also skips the
    // Amount 0 runs and the count of held blocks.
    if (!host.ExpectSuccess(outcome, name)) return;
    const Changes changes = Compare(host->Source(), host->Result(), rect);
    check.Expect(changes.outside == 0, name + ": " + std::to_string(changes.outside) +
                                           " pixels outside the filter rectangle changed");
    SessionOptions nearest;
    nearest.interpolation = intpNearest;
    host->SetOptions(nearest);
    // Ridges stays at 5, so Amount 0 alone has to make each style an identity. A style that fails
    // is reported and skipped, and the next one still runs.
    for (int style = 0; style < 3; ++style) {
        const std::string identity = name + ", Amount 0, " + kStyleTerms[style].commandName;
        if (!host.ExpectSuccess(host->Run(Playing(Parameters(0, 5, style), rect)), identity)) continue;
        // Comparing over the whole image puts every changed pixel into `inside`, wherever the
        // filter rectangle lies, so one count covers the rectangle and its surroundings.
        const Changes moved = Compare(host->Source(), host->Result(), WholeImage(host->Source()));
        check.Expect(moved.inside == 0, identity + ": " + std::to_string(moved.inside) +
                                            " pixels changed, expected none");
    }
    // Nearest sampling would otherwise stay on for the caller's next run in this session.
    host->SetOptions(SessionOptions());
    host.ExpectNothingHeld("after " + name);
}

}  // namespace

// Takes columns first, as the scenario names do, while PatternImage takes rows first. A size the
// module can handle goes through the full geometry check; a larger one must be refused at Prepare.
void Geometry(ScenarioCheck& check, int32_t cols, int32_t rows) {
    const std::string name = std::to_string(cols) + " x " + std::to_string(rows);
    Host host(check, PatternImage(rows, cols));
    // The longer side decides: 300 x 1 gives 600 and 11501 x 1 gives 23002, whichever way round
    // the sides are.
    if (2 * std::max(rows, cols) > kLargestDoubledSide) {
        host.ExpectFailure(host->Run(RunRequest()), resultStopped, selectorPrepare, name);
        host.ExpectNothingHeld("after " + name);
    } else {
        ExpectGeometry(check, host, WholeImage(host->Source()), name);
    }
    // The clean run filters at most 16 x 16 pixels, so it is expected to succeed even on an image
    // whose full size was just refused.
    host.ExpectAnswersLater("after " + name);
}

void FilterRectangles(ScenarioCheck& check) {
    struct Case {
        const char* name;
        HostRect rect;
    };
    // Rectangles are top, left, bottom, right, with bottom and right exclusive, on an image of 70
    // rows and 90 columns. So {35, 44, 36, 45} is the single pixel at row 35, column 44, and a
    // bottom of 70 or a right of 90 touches the edge.
    const Case cases[] = {
        {"touching the top", {0, 20, 30, 70}},    {"touching the left", {20, 0, 50, 40}},
        {"touching the bottom", {40, 20, 70, 70}}, {"touching the right", {20, 50, 50, 90}},
        {"the top-left corner", {0, 0, 30, 40}},  {"the bottom-right corner", {40, 50, 70, 90}},
        {"strictly inside", {10, 10, 60, 80}},     {"one pixel inside", {35, 44, 36, 45}},
    };
    for (const Case& c : cases) {
        Host host(check, PatternImage(70, 90));
        ExpectGeometry(check, host, c.rect, std::string("a filter rectangle ") + c.name);
    }
}

// Every aspect from 1:20 to 20:1 at the given scales.
void Aspects(ScenarioCheck& check, std::initializer_list<int32_t> scales) {
    for (int32_t scale : scales) {
        std::vector<std::pair<int32_t, int32_t>> shapes;  // columns, rows
        // This loop ends with the square and the next stops at 19, so the square comes once and a
        // scale gives 39 shapes. Scale 6 runs from 6 x 120 through 120 x 120 to 120 x 6.
        for (int32_t p = 1; p <= 20; ++p) shapes.push_back({p * scale, 20 * scale});
        for (int32_t p = 1; p < 20; ++p) shapes.push_back({20 * scale, p * scale});
        for (const auto& [cols, rows] : shapes) {
            Host host(check, PatternImage(rows, cols));
            ExpectGeometry(check, host, WholeImage(host->Source()),
                           std::to_string(cols) + " x " + std::to_string(rows));
        }
    }
}

}  // namespace validation

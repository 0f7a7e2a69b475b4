/*
 * Times whole runs of a session and splits each total by module step. The session calls TimedEntry
 * in the module's place, which adds each call's milliseconds to stepMs under its selector;
 * TimeRuns clears that table before a run and reads it afterwards. The table and the wrapped entry
 * are shared by the whole file without a lock, so TimedEntryFor must come before the first run,
 * and runs must not overlap.
 */
#include "host/bench/timing.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "boundary/host_block.h"
#include "boundary/result_codes.h"
#include "host/cli/complain.h"
#include "host/cli/failure_text.h"

namespace {

EntryPoint timedModule = nullptr;
double stepMs[6] = {};

void TimedEntry(int16_t selector, void* block, intptr_t* dataSlot, int16_t* result) {
    const auto start = BenchClock::now();
    timedModule(selector, block, dataSlot, result);
    // A selector outside 0 to 5 still reaches the module, but its time goes uncounted and so falls
    // to the host's share.
    if (selector >= 0 && selector < 6) stepMs[selector] += MillisecondsSince(start);
}

RunRequest RequestFor(const StyleTerms& style) {
    RunRequest request;
    request.play = true;
    request.script.items = {{keyAmount, false, 0, kBenchAmount},
                            {keyRidges, false, 0, kBenchRidges},
                            {keyType, true, typeWaveType, int32_t(style.value)}};
    return request;
}

}  // namespace

double MillisecondsSince(BenchClock::time_point start) {
    return std::chrono::duration<double, std::milli>(BenchClock::now() - start).count();
}

double Median(std::vector<double> samples) {
    if (samples.empty()) return 0;
    std::sort(samples.begin(), samples.end());
    const size_t middle = samples.size() / 2;
    return samples.size() % 2 ? samples[middle] : (samples[middle - 1] + samples[middle]) / 2;
}

EntryPoint TimedEntryFor(EntryPoint module) {
    timedModule = module;
    return TimedEntry;
}

std::optional<RunTime> TimeRuns(FilterSession& session, const StyleTerms& style, int32_t runs,
                                double* untimedMs) {
    const RunRequest request = RequestFor(style);
    std::vector<double> totals, tiles, steps;
    // Run -1 is the untimed one: with runs = 3, i goes from -1 to 2 and three samples are kept.
    for (int32_t i = -1; i < runs; ++i) {
        std::fill(std::begin(stepMs), std::end(stepMs), 0.0);
        const auto start = BenchClock::now();
        const RunOutcome outcome = session.Run(request);
        const double total = MillisecondsSince(start);
        if (!outcome.Succeeded()) {
            Complain(std::string("the ") + style.title + " run failed: " + DescribeFailure(outcome));
            return std::nullopt;
        }
        if (i < 0) {
            if (untimedMs) *untimedMs = total;
            continue;
        }
        totals.push_back(total);
        tiles.push_back(stepMs[selectorContinue]);
        steps.push_back(stepMs[selectorPrepare] + stepMs[selectorStart] + stepMs[selectorFinish]);
    }
    // Each median is taken by itself, so the three may come from different runs, and Host() is
    // their difference rather than a median of its own.
    return RunTime{Median(totals), Median(tiles), Median(steps)};
}

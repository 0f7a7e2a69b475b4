// Timed whole runs (Prepare to Finish) of the loaded module through a session,
// the image already in memory, with the module's steps timed apart from the host.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "host/session/session.h"
#include "params/vocabulary.h"

using BenchClock = std::chrono::steady_clock;
double MillisecondsSince(BenchClock::time_point start);

// The middle value of `samples` (the mean of the middle two for an even count); 0
// for none.
double Median(std::vector<double> samples);

// One run's time, split: the tiles (every Continue), the module's other steps, and
// the host (delivery, its output buffer, the rest).
struct RunTime {
    double total = 0;
    double tiles = 0;
    double steps = 0;
    double Host() const { return total - tiles - steps; }
};

// The parameters of every timed run.
constexpr int32_t kBenchAmount = 50, kBenchRidges = 5;

// `module` wrapped so that the time of each of its steps adds up: what is left of
// a run's time is the host's. An entry point takes no context, so the wrapper
// serves one module at a time: the last one given.
EntryPoint TimedEntryFor(EntryPoint module);

// The medians of `runs` timed runs after one untimed one (which starts the helper
// threads and touches the tables' memory), on a session of TimedEntryFor's entry
// point. Nothing on failure, after a message.
std::optional<RunTime> TimeRuns(FilterSession& session, const StyleTerms& style, int32_t runs,
                                double* untimedMs = nullptr);

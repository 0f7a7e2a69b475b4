/*
 * Times the module's three styles under three interpolation methods on a computed picture, and
 * prints the figures beside a plain copy, an arithmetic loop and ImageMagick's own timings.
 * BenchCommand reads the peer figures first, then measures one or two picture sizes and a series
 * of worker counts, and prints once everything has been measured. The sessions call the module
 * through TimedEntry, which adds each step's time to the shared stepMs; TimeRuns clears that array
 * before a run and reads it after, so timedModule must be set first and runs must not overlap. The
 * function that meets a failure reports it, and its callers just return.
 */
#include "host/bench.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <optional>
#include <sstream>

#include "boundary/host_block.h"
#include "boundary/result_codes.h"
#include "boundary/support.h"
#include "host/complain.h"
#include "host/exit_codes.h"
#include "host/failure_text.h"
#include "host/image_io.h"
#include "host/write_through_temporary.h"
#include "params/vocabulary.h"

namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// --- The picture ------------------------------------------------------------------

// A hash of a pixel's place: the grain of the picture.
uint32_t Grain(uint32_t row, uint32_t col) {
    // Unsigned products wrap modulo 2^32, so the grain is the same in every build. MakeBenchImage
    // takes four bits for each channel, from bits 0, 8 and 16 upwards.
    uint32_t h = row * 0x9E3779B1u ^ col * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 13;
    return h;
}

uint8_t Byte(int32_t value) { return uint8_t(value < 0 ? 0 : value > 255 ? 255 : value); }

// A soft disc: its centre and radius as fractions (1/1000) of the picture, a colour.
struct Disc {
    // The row scales with the height and the column with the width, but the radius with the longer
    // side, which keeps the disc round. In 3000 rows by 4000 columns the first disc has its centre
    // at row 1860, column 960 and a radius of 720 pixels.
    int32_t row, col, radius;
    uint8_t colour[3];
};
// Painted in this order, each blended over what is there already.
const Disc kDiscs[] = {
    {620, 240, 180, {200, 60, 40}},   {700, 700, 230, {40, 140, 60}},  {300, 520, 90, {250, 230, 120}},
    {850, 450, 140, {90, 70, 50}},    {450, 880, 110, {180, 180, 200}},
};

// A hard-edged block: top, left, bottom, right in 1/1000 of the picture, a colour.
struct Block {
    // Bottom and right are exclusive. In 3000 rows by 4000 columns the first block covers rows
    // 1650 to 2999 and columns 320 to 639.
    int32_t top, left, bottom, right;
    uint8_t colour[3];
};
// The order matters: the last block spans the whole width from 880/1000 down and paints over the
// feet of the other two.
const Block kBlocks[] = {
    {550, 80, 1000, 160, {70, 70, 80}},  {480, 820, 1000, 900, {120, 110, 100}},
    {880, 0, 1000, 1000, {60, 90, 40}},
};

// --- Timed steps ---------------------------------------------------------------------

// The module's entry point, wrapped so that the time of each step adds up: what is
// left of a run's time is the host's.
EntryPoint timedModule = nullptr;
// Milliseconds by selector, added up over one run. The array belongs to no session, so two
// sessions running at once would mix their times.
double stepMs[6] = {};

// Has the signature of the module's entry point, so a session can call it in the module's place. A
// selector outside 0 to 5 is still passed on but not timed. Whatever the host does when called
// back during a step counts as that step's time.
void TimedEntry(int16_t selector, void* block, intptr_t* dataSlot, int16_t* result) {
    const auto start = Clock::now();
    timedModule(selector, block, dataSlot, result);
    if (selector >= 0 && selector < 6) stepMs[selector] += MillisecondsSince(start);
}

// One run's time, split: the tiles (every Continue), the module's other steps, and
// the host (delivery, its output buffer, the rest).
struct RunTime {
    double total = 0;
    double tiles = 0;
    double steps = 0;
    // TimeRuns fills the three fields with separate medians, which may come from different runs,
    // so this difference need not be the median of the host's own times.
    double Host() const { return total - tiles - steps; }
};


struct Method {
    const char* name;
    int32_t interpolation;  // the host's "intp"
};
// PrintTargets relies on this order: index 1 and 2 have targets against the peer, index 0 and 1
// against the plain copy.
const Method kMethods[] = {{"nearest", 1}, {"bilinear", 2}, {"bicubic", 3}};

constexpr int32_t kAmount = 50, kRidges = 5;

// Amount and Ridges are the same for every style, so that the figures differ by style and method
// alone.
RunRequest RequestFor(const StyleTerms& style) {
    RunRequest request;
    request.play = true;
    request.script.items = {{keyAmount, false, 0, kAmount},
                            {keyRidges, false, 0, kRidges},
                            {keyType, true, typeWaveType, int32_t(style.value)}};
    return request;
}

// The medians of `runs` timed runs after one untimed one (which starts the helper
// threads and touches the tables' memory). Nothing on failure, after a message.
std::optional<RunTime> TimeRuns(FilterSession& session, const StyleTerms& style, int32_t runs,
                                double* untimedMs = nullptr) {
    const RunRequest request = RequestFor(style);
    std::vector<double> totals, tiles, steps;
    // Pass -1 is the untimed run: with runs = 5 the session runs six times and five are kept. Its
    // total still goes to untimedMs when the caller asks for it, and its failure ends the
    // measurement like any other.
    for (int32_t i = -1; i < runs; ++i) {
        // TimedEntry only adds, so without this the steps of earlier runs would be counted again.
        std::fill(std::begin(stepMs), std::end(stepMs), 0.0);
        const auto start = Clock::now();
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
        // A selector that is neither here nor Continue has its time left in the total, and so in
        // Host().
        steps.push_back(stepMs[selectorPrepare] + stepMs[selectorStart] + stepMs[selectorFinish]);
    }
    return RunTime{Median(totals), Median(tiles), Median(steps)};
}

// --- The plain copy -----------------------------------------------------------------

struct CopyShare {
    const uint8_t* from;
    uint8_t* to;
    size_t bytes;
};

void CopyKernel(void* params, int16_t) {
    const auto* share = static_cast<const CopyShare*>(params);
    std::memcpy(share->to, share->from, share->bytes);
}

// The median time of copying `from` into `to` (as large) on the library's workers,
// in equal parts; 0 when no pool could be made.
double TimeCopy(const std::vector<uint8_t>& from, std::vector<uint8_t>* to, int32_t runs) {
    PIThreadPool pool = PIThreadsInit(int32_t(sizeof(CopyShare)));
    // The callers take 0 as "no figure": the table then prints 0 for the ratio, and the target
    // against the copy is left out.
    if (!pool) return 0;
    const int16_t workers = PIThreadsGetNumThreads();
    // The equal part is rounded up to a multiple of 64 bytes, so that the parts start 64-byte
    // steps from the beginning. 1000 bytes on 4 workers: 250 becomes 256, and the parts are 256,
    // 256, 256 and 232.
    const size_t part = (from.size() / size_t(workers) + 63) / 64 * 64;
    for (int16_t i = 0; i < workers; ++i) {
        auto* share = static_cast<CopyShare*>(PIThreadsGetParamsPtr(pool, i));
        // The rounding can use up a short buffer before the last worker. 65 bytes on 4 workers
        // give parts of 64, 1, 0 and 0, and the limit keeps the later ones empty instead of past
        // the end.
        const size_t begin = std::min(from.size(), part * size_t(i));
        // The last worker goes to the end whatever the part is: 259 bytes on 4 workers have a part
        // of 64, and the last one copies 67. Without this case 3 bytes would be left out.
        const size_t end = i == workers - 1 ? from.size() : std::min(from.size(), begin + part);
        *share = CopyShare{from.data() + begin, to->data() + begin, end - begin};
    }
    std::vector<double> times;
    // Pass -1 is run but not recorded, as in TimeRuns.
    for (int32_t i = -1; i < runs; ++i) {
        const auto start = Clock::now();
        PIThreadsDoAll(0, pool, CopyKernel);
        if (i >= 0) times.push_back(MillisecondsSince(start));
    }
    PIThreadsEndThreads(pool);
    return Median(times);
}

// --- One size ---------------------------------------------------------------------------

struct SizeFigures {
    int32_t rows = 0, cols = 0;
    double copyMs = 0;
    double firstMs = 0;  // the session's first run: its output image in new memory
    // Indexed as kStyleTerms and kMethods are, although MeasureSize fills it method by method.
    RunTime runs[3][3];  // by style, then method
    double Megapixels() const { return double(rows) * cols / 1e6; }
};

// The copy and every style and method on one picture. False after a message.
bool MeasureSize(const BenchPlatform& platform, HostImage image, int32_t runs, SizeFigures* figures) {
    // The size has to be noted, and the copy timed, before the image is moved into the session
    // below.
    figures->rows = image.rows;
    figures->cols = image.cols;
    {
        // A copy takes a millisecond or so: more runs steady its median.
        std::vector<uint8_t> copy(image.pixels.size(), 1);
        // Filling the destination with ones has already touched its memory, so the copy is not
        // charged for new pages. The enclosing block frees it before the session starts.
        figures->copyMs = TimeCopy(image.pixels, &copy, std::max(runs, 25));
    }
    // One session serves all nine combinations, so only its very first run can meet a new output
    // image; that is the run handed to firstMs.
    FilterSession session(platform.entry, std::move(image), SessionOptions());
    for (int m = 0; m < 3; ++m) {
        SessionOptions options;
        options.interpolation = kMethods[m].interpolation;
        session.SetOptions(options);
        for (int s = 0; s < 3; ++s) {
            const std::optional<RunTime> time =
                TimeRuns(session, kStyleTerms[s], runs, m == 0 && s == 0 ? &figures->firstMs : nullptr);
            // TimeRuns has already given the message.
            if (!time) return false;
            figures->runs[s][m] = *time;
        }
    }
    return true;
}

// --- What the processors give ------------------------------------------------------

// A fixed amount of arithmetic shared equally among the workers: eight independent
// chains of multiplications and shifts, which keep a processor as busy as the
// kernels do. Its speed-up over one worker is what the machine gives at that
// moment: other work on its processors (or, under a virtual machine, on the
// processors beneath) lowers it, and the filter's speed-up with it.
struct LoopShare {
    uint32_t steps;
    uint32_t result;  // kept, so that the loop is not optimised away
};

void LoopKernel(void* params, int16_t) {
    auto* share = static_cast<LoopShare*>(params);
    // Different seeds keep the chains from computing the same values, which a compiler could merge
    // into one.
    uint32_t chains[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (uint32_t i = 0; i < share->steps; ++i)
        for (uint32_t& x : chains) x = (x * 1664525u + 1013904223u) ^ (x >> 13);
    uint32_t result = 0;
    for (uint32_t x : chains) result ^= x;
    share->result = result;
}

// The median time of the whole loop on the workers now in effect; 0 when no pool
// could be made. About a tenth of a second on one worker.
double TimeLoop(int32_t runs) {
    // Divided among the workers, so the total work stays the same at every count and the times can
    // be compared. The division drops a remainder smaller than the worker count: 7 workers do
    // 4285714 steps each, 2 short of the total.
    constexpr uint32_t kSteps = 30000000;
    // A new pool for each call, made while the caller's worker count is in force.
    PIThreadPool pool = PIThreadsInit(int32_t(sizeof(LoopShare)));
    if (!pool) return 0;
    const int16_t workers = PIThreadsGetNumThreads();
    for (int16_t i = 0; i < workers; ++i)
        *static_cast<LoopShare*>(PIThreadsGetParamsPtr(pool, i)) = LoopShare{kSteps / uint32_t(workers), 0};
    std::vector<double> times;
    // No pass is left out here. With the three passes MeasureScaling asks for, the median already
    // discards a single slow one.
    for (int32_t i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        PIThreadsDoAll(0, pool, LoopKernel);
        times.push_back(MillisecondsSince(start));
    }
    PIThreadsEndThreads(pool);
    return Median(times);
}

// Around center, bilinear, at each worker count of `counts`, each followed by the
// arithmetic loop on as many workers (`loopMs`).
bool MeasureScaling(const BenchPlatform& platform, HostImage image, const std::vector<int16_t>& counts,
                    int32_t runs, std::vector<RunTime>* times, std::vector<double>* loopMs) {
    SessionOptions options;
    // The bilinear entry of kMethods.
    options.interpolation = 2;
    FilterSession session(platform.entry, std::move(image), options);
    for (int16_t count : counts) {
        // The call returns the count now in effect. A different one would put the times under the
        // wrong heading, so it ends the measurement.
        if (SupportSetThreadCount(count) != count) {
            Complain("the support library did not take a worker count of " + std::to_string(count));
            SupportSetThreadCount(0);
            return false;
        }
        const std::optional<RunTime> time = TimeRuns(session, kStyleTerms[0], runs);
        // Must come before the count is reset, or the loop would run on every worker. One entry
        // per count keeps loopMs in step with counts and times, which PrintScaling reads by the
        // same index.
        if (time) loopMs->push_back(TimeLoop(3));
        // Before the test for failure, so that a failed run does not leave the library on a
        // reduced count.
        SupportSetThreadCount(0);
        if (!time) return false;
        times->push_back(*time);
    }
    return true;
}

// 1, 2, 4, ... and every worker.
std::vector<int16_t> WorkerCounts(int16_t all) {
    std::vector<int16_t> counts;
    // The doubling stops below the full count, which is then added once: 6 gives 1, 2, 4, 6 and 8
    // gives 1, 2, 4, 8. The list starts with 1 even when that is all there is, and the speed-ups
    // are taken against that first entry.
    for (int16_t n = 1; n < all; n = int16_t(n * 2)) counts.push_back(n);
    counts.push_back(all);
    return counts;
}

// --- The peers -------------------------------------------------------------------------

bool ReadText(const std::string& path, std::string* text, std::string* error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        *error = "cannot read " + path;
        return false;
    }
    std::ostringstream all;
    all << file.rdbuf();
    *text = all.str();
    return true;
}

bool ReadMagickFigure(const std::string& path, MagickFigure* figure, std::string* error) {
    std::string text;
    // This message already names the file; the parser's does not, hence the path put before it
    // below.
    if (!ReadText(path, &text, error)) return false;
    if (!ParseMagickBench(text, figure, error)) {
        *error = path + ": " + *error;
        return false;
    }
    return true;
}

// Every --peer LABEL=FILE, less the --peer-read figure. False after a message.
bool ReadPeers(const CliOptions& o, std::vector<PeerTiming>* peers, MagickFigure* read) {
    std::string error;
    // Without peers the read figure stays as it was, and a --peer-read on its own is not opened.
    if (o.peers.empty()) return true;
    if (o.peerRead.empty()) {
        Complain("--peer needs --peer-read FILE: the time of the plain read to take off");
        return false;
    }
    if (!ReadMagickFigure(o.peerRead, read, &error)) {
        Complain(error);
        return false;
    }
    for (const std::string& peer : o.peers) {
        // The last equals sign divides the two, so a label may contain one but the file's path may
        // not: "a=b=out.txt" is the label "a=b" and the file "out.txt".
        const size_t equals = peer.rfind('=');
        if (equals == std::string::npos || equals == 0) {
            Complain("--peer must be LABEL=FILE (got '" + peer + "')");
            return false;
        }
        MagickFigure figure;
        if (!ReadMagickFigure(peer.substr(equals + 1), &figure, &error)) {
            Complain(error);
            return false;
        }
        // Seconds become milliseconds, less the plain read: 0.250 s with a read of 0.050 s is
        // stored as 200 ms.
        peers->push_back(PeerTiming{peer.substr(0, equals), (figure.seconds - read->seconds) * 1000,
                                    figure.threads});
    }
    return true;
}

// --- The table -----------------------------------------------------------------------------

void PrintSizeTable(const SizeFigures& f, int16_t workers, int32_t runs, const std::vector<PeerTiming>& peers,
                    const SizeFigures* reference) {
    std::printf("Final run, %d x %d RGB (%.1f MP), Amount %d, Ridges %d, %d workers, median of %d runs\n",
                f.cols, f.rows, f.Megapixels(), kAmount, kRidges, workers, runs);
    std::printf("  %-16s %-9s %9s %8s %7s %9s %9s %8s", "style", "method", "ms", "MP/s", "x copy", "tiles ms",
                "steps ms", "host ms");
    if (reference) std::printf(" %12s", "per pixel");
    for (const PeerTiming& peer : peers) std::printf(" %13s", peer.label.c_str());
    std::printf("\n");
    for (int s = 0; s < 3; ++s)
        for (int m = 0; m < 3; ++m) {
            const RunTime& t = f.runs[s][m];
            // A 12 MP run of 60 ms gives 200 MP/s. The ratio to the copy is printed as 0 when the
            // copy could not be timed.
            std::printf("  %-16s %-9s %9.1f %8.1f %7.2f %9.1f %9.1f %8.1f", kStyleTerms[s].title, kMethods[m].name,
                        t.total, f.Megapixels() / (t.total / 1000), f.copyMs > 0 ? t.total / f.copyMs : 0, t.tiles,
                        t.steps, t.Host());
            // The change in milliseconds per megapixel: 264 ms for 48 MP is 5.5 and 60 ms for 12
            // MP is 5.0, printed as +10.0%.
            if (reference) {
                const double here = t.total / f.Megapixels();
                const double there = reference->runs[s][m].total / reference->Megapixels();
                std::printf(" %+11.1f%%", (here / there - 1) * 100);
            }
            for (const PeerTiming& peer : peers) std::printf(" %12.1fx", peer.ms / t.total);
            std::printf("\n");
        }
    // Three bytes a pixel. The rate counts each byte twice, once read and once written: 36 MB
    // copied in 4 ms is 18 GB/s.
    std::printf("  plain copy of the image's %.1f MiB: %.2f ms (%.1f GB/s)", double(f.rows) * f.cols * 3 / 1048576,
                f.copyMs, f.copyMs > 0 ? double(f.rows) * f.cols * 3 * 2 / (f.copyMs / 1000) / 1e9 : 0);
    std::printf("\n  x copy: the run's time over the copy's; tiles: every Continue; steps: Prepare, Start and\n"
                "  Finish; host: the rest (delivery, the host's output image)\n");
    std::printf("  the session's first run (Around center nearest), whose output image is new memory: %.1f ms\n",
                f.firstMs);
    if (!peers.empty()) std::printf("  peer columns: ImageMagick's time over ours (how many times faster we are)\n");
    if (reference) std::printf("  per pixel: the cost of a pixel against the %.0f MP run\n", reference->Megapixels());
}

// The loop's speed-up at worker count i; 0 when it could not be timed.
double LoopSpeedup(const std::vector<double>& loopMs, size_t i) {
    // The first entry is the time on one worker, because WorkerCounts starts with 1.
    return loopMs[0] > 0 && loopMs[i] > 0 ? loopMs[0] / loopMs[i] : 0;
}

void PrintScaling(const std::vector<int16_t>& counts, const std::vector<RunTime>& times,
                  const std::vector<double>& loopMs, double megapixels) {
    std::printf("Scaling, Around center bilinear, %.1f MP\n", megapixels);
    std::printf("  %7s %9s %8s %9s %9s %9s %8s %11s\n", "workers", "ms", "MP/s", "speed-up", "tiles ms", "steps ms",
                "host ms", "machine");
    // The three vectors must be equally long. Row 0 is the base of the speed-ups, so it shows
    // 1.00x itself.
    for (size_t i = 0; i < counts.size(); ++i)
        std::printf("  %7d %9.1f %8.1f %8.2fx %9.1f %9.1f %8.1f %10.2fx\n", counts[i], times[i].total,
                    megapixels / (times[i].total / 1000), times[0].total / times[i].total, times[i].tiles,
                    times[i].steps, times[i].Host(), LoopSpeedup(loopMs, i));
    std::printf("  machine: the speed-up of a fixed arithmetic loop on as many workers, timed just after\n");
}

void PrintPeers(const std::vector<PeerTiming>& peers, const MagickFigure& read) {
    std::printf("Peer: ImageMagick convert -bench, best over its thread counts, less its plain read (%.1f ms)\n",
                read.seconds * 1000);
    for (const PeerTiming& peer : peers)
        std::printf("  %-14s %9.1f ms at %d threads\n", peer.label.c_str(), peer.ms, peer.threads);
}

// One line of the targets: what was asked, what was measured, met or not.
void PrintTarget(bool met, const std::string& text) {
    std::printf("  [%s] %s\n", met ? "met" : "MISSED", text.c_str());
}

// printf into a string.
std::string Text(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Text(const char* format, ...) {
    // A longer line is cut to 255 characters, and vsnprintf still ends it with a NUL.
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    return line;
}

// A target whose figures are absent is left out, not counted as missed. A missed one is only
// printed: the command's exit code does not depend on it.
void PrintTargets(const SizeFigures& small, const SizeFigures* large, const std::vector<PeerTiming>& peers,
                  const std::vector<int16_t>& counts, const std::vector<RunTime>& scaling,
                  const std::vector<double>& loopMs) {
    std::printf("Targets\n");
    const PeerTiming* swirl = nullptr;
    // The last peer with "swirl" in its label is the one compared; with none, the loop below does
    // not run at all.
    for (const PeerTiming& peer : peers)
        if (peer.label.find("swirl") != std::string::npos) swirl = &peer;
    for (int m = 1; swirl && m < 3; ++m) {
        const double wanted = m == 1 ? 20 : 10;
        double worst = 1e30;
        int which = 0;
        for (int s = 0; s < 3; ++s) {
            // The smallest ratio decides, so the slowest style has to meet the target: a swirl of
            // 1200 ms over a run of 50 ms is 24 times, enough for bilinear's 20.
            const double ratio = swirl->ms / small.runs[s][m].total;
            if (ratio < worst) worst = ratio, which = s;
        }
        PrintTarget(worst >= wanted, Text("every style, %s, at least %.0f times faster than %s: slowest %s, %.1f times",
                                          kMethods[m].name, wanted, swirl->label.c_str(), kStyleTerms[which].title, worst));
    }
    if (small.copyMs > 0) {
        double worst = 0;
        int which = 0;
        for (int s = 0; s < 3; ++s)
            for (int m = 0; m < 2; ++m) {
                const double ratio = small.runs[s][m].total / small.copyMs;
                // Style and method packed into one number: 7 is style 2, method 1, taken apart
                // again by / 3 and % 3 below.
                if (ratio > worst) worst = ratio, which = s * 3 + m;
            }
        PrintTarget(worst <= 4, Text("nearest and bilinear within 4 times the plain copy: worst %s %s, %.2f times",
                                     kStyleTerms[which / 3].title, kMethods[which % 3].name, worst));
    }
    if (large) {
        double worst = 0;
        for (int s = 0; s < 3; ++s)
            for (int m = 0; m < 3; ++m) {
                const double here = large->runs[s][m].total / large->Megapixels();
                const double there = small.runs[s][m].total / small.Megapixels();
                // The difference counts in both directions: 4 ms per megapixel against 5 is 20 %,
                // and misses the target just as 6 would.
                worst = std::max(worst, std::abs(here / there - 1));
            }
        PrintTarget(worst <= 0.15, Text("per-pixel cost at %.0f MP within 15 %% of %.0f MP: largest difference %.1f %%",
                                        large->Megapixels(), small.Megapixels(), worst * 100));
    }
    // With a single worker there is nothing to compare.
    if (counts.size() > 1) {
        const int16_t all = counts.back();
        // 8 times on 15 logical processors; proportionally less on fewer.
        const double wanted = 8.0 * std::min<int16_t>(all, 15) / 15;
        const double speedup = scaling.front().total / scaling.back().total;
        PrintTarget(speedup >= wanted,
                    Text("all %d workers at least %.1f times faster than one: %.2f times (the machine's loop: %.2f times)",
                         all, wanted, speedup, LoopSpeedup(loopMs, counts.size() - 1)));
    }
}

}  // namespace

HostImage MakeBenchImage(int32_t rows, int32_t cols) {
    HostImage image = MakeImage(rows, cols, 3, 0);
    const int64_t side = std::max(rows, cols);
    // Soft light and shade over everything: two slow waves across and down, from
    // the library's exact sine and cosine (Fract) so that every build agrees.
    std::vector<int32_t> across(static_cast<size_t>(cols)), down(static_cast<size_t>(rows));
    // The angle runs from 0 to 9 radians across the width. A Fract holds 1.0 as 2^30, so the
    // product needs 64 bits, and the shift brings it back to whole levels from -9 to 9.
    for (int32_t c = 0; c < cols; ++c)
        across[size_t(c)] = int32_t(int64_t(9) * FracSin(Fixed(int64_t(c) * 9 * kFixedOne / cols)) >> 30);
    // The same down the height, over 13 radians and from -7 to 7 levels.
    for (int32_t r = 0; r < rows; ++r)
        down[size_t(r)] = int32_t(int64_t(7) * FracCos(Fixed(int64_t(r) * 13 * kFixedOne / rows)) >> 30);
    for (int32_t r = 0; r < rows; ++r) {
        uint8_t* out = image.PixelAt(r, 0);
        // The sky: a vertical gradient, lighter towards the horizon.
        const int32_t sky[3] = {int32_t(70 + int64_t(r) * 120 / rows), int32_t(110 + int64_t(r) * 90 / rows),
                                int32_t(210 - int64_t(r) * 40 / rows)};
        // Each pixel is built in a fixed order: sky, discs, blocks, then light and grain over
        // everything. The pointer moves on by the three bytes of a pixel.
        for (int32_t c = 0; c < cols; ++c, out += 3) {
            int32_t value[3] = {sky[0], sky[1], sky[2]};
            for (const Disc& disc : kDiscs) {
                const int64_t dr = int64_t(r) - int64_t(disc.row) * rows / 1000;
                const int64_t dc = int64_t(c) - int64_t(disc.col) * cols / 1000;
                // Measured against the longer side, unlike the centre.
                const int64_t radius = disc.radius * side / 1000;
                // Squared distance less squared radius: 0 or less is inside the disc, and no
                // square root is needed.
                const int64_t outside = dr * dr + dc * dc - radius * radius;
                // Full colour inside, fading over a band of about a tenth of the radius,
                // lit from the upper left.
                const int64_t band = radius * radius / 5 + 1;
                // Beyond the band the weight below would be 0 or negative, and would push the
                // pixel away from the disc's colour.
                if (outside >= band) continue;
                // 256 inside, falling to 1 at the last step of the band. The 1 added to the band
                // above keeps this division valid when a tiny picture gives a radius of 0.
                const int32_t weight = outside <= 0 ? 256 : int32_t(256 - outside * 256 / band);
                // Positive up and to the left of the centre, negative down and to the right. With
                // a radius of 720, a pixel 360 up and 360 left gets 720 x 40 / 721, which is 39
                // levels more.
                const int32_t shade = int32_t(-(dr + dc) * 40 / (radius + 1));
                for (int k = 0; k < 3; ++k) value[k] += (disc.colour[k] + shade - value[k]) * weight / 256;
            }
            // A block replaces the value instead of blending, which gives the hard edges. Its
            // texture adds 0, 8 or 16 levels in cells 7 pixels wide and 11 high.
            for (const Block& block : kBlocks)
                if (r * 1000 >= int64_t(block.top) * rows && r * 1000 < int64_t(block.bottom) * rows &&
                    c * 1000 >= int64_t(block.left) * cols && c * 1000 < int64_t(block.right) * cols)
                    for (int k = 0; k < 3; ++k) value[k] = block.colour[k] + ((c / 7 + r / 11) % 3) * 8;
            const uint32_t grain = Grain(uint32_t(r), uint32_t(c));
            const int32_t light = across[size_t(c)] + down[size_t(r)];
            // Each channel takes its grain, -8 to 7, from another byte of the hash. The sum can
            // leave 0 to 255, so the clamp comes last.
            for (int k = 0; k < 3; ++k) out[k] = Byte(value[k] + light + int32_t((grain >> (8 * k)) & 15) - 8);
        }
    }
    return image;
}

bool ParseMagickBench(const std::string& text, MagickFigure* figure, std::string* error) {
    // Among the well-formed lines the one with the least time per iteration wins. Lines that do
    // not fit are skipped, and the figure is left untouched when none fits.
    bool found = false;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // "Performance[T]: Ni Rips Ee Uu M:SS.mmm": threads, iterations, their rate,
        // efficiency, user seconds and the elapsed time of all iterations.
        const size_t at = line.find("Performance[");
        if (at == std::string::npos) continue;
        std::istringstream fields(line.substr(at + std::strlen("Performance[")));
        std::string threads, iterations, rate, efficiency, user, elapsed;
        // Fields missing from a short line stay empty and fail the tests below instead of keeping
        // values from the line before, as the strings are new for each line.
        fields >> threads >> iterations >> rate >> efficiency >> user >> elapsed;
        char* end = nullptr;
        const long threadCount = std::strtol(threads.c_str(), &end, 10);
        // The field must be digits followed by exactly "]:", as in "4]:".
        if (end == threads.c_str() || std::strcmp(end, "]:") != 0 || threadCount < 1) continue;
        const long count = std::strtol(iterations.c_str(), &end, 10);
        if (end == iterations.c_str() || std::strcmp(end, "i") != 0 || count < 1) continue;
        // The elapsed time is the finer figure; the rate stands in when it is missing.
        double each = 0;
        const long minutes = std::strtol(elapsed.c_str(), &end, 10);
        if (end != elapsed.c_str() && *end == ':') {
            const char* secondsText = end + 1;
            const double seconds = std::strtod(secondsText, &end);
            // Divided by the iterations: "0:02.500" for 10 of them is 0.25 s each. Text left after
            // the seconds, such as a second colon, rejects the figure and leaves it to the rate.
            if (end != secondsText && *end == '\0') each = (double(minutes) * 60 + seconds) / double(count);
        }
        // Also reached when the elapsed time reads as zero. A rate of "4.000ips" then gives 0.25
        // s.
        if (each <= 0) {
            const double perSecond = std::strtod(rate.c_str(), &end);
            if (end != rate.c_str() && std::strcmp(end, "ips") == 0 && perSecond > 0) each = 1 / perSecond;
        }
        if (each <= 0) continue;
        // The first accepted line is taken whatever the figure held before; on a tie the earlier
        // line stays.
        if (!found || each < figure->seconds) *figure = MagickFigure{each, int32_t(threadCount)};
        found = true;
    }
    if (!found) *error = "no \"Performance[...]\" line of convert -bench";
    return found;
}

// Takes a copy, because it sorts. An even count gives the mean of the middle two: 4, 1, 2, 3 gives
// 2.5. No samples give 0.
double Median(std::vector<double> samples) {
    if (samples.empty()) return 0;
    std::sort(samples.begin(), samples.end());
    const size_t middle = samples.size() / 2;
    return samples.size() % 2 ? samples[middle] : (samples[middle - 1] + samples[middle]) / 2;
}

int BenchCommand(const CliOptions& o, const BenchPlatform& platform) {
    constexpr int32_t kRows = 3000, kCols = 4000;
    std::string error;
    // Writing the picture is a task of its own: the command returns without reading peers or
    // timing anything.
    if (!o.writeImage.empty()) {
        const HostImage image = MakeBenchImage(kRows, kCols);
        const ImageFormat format = OutputFormatForPath(o.writeImage);
        if (!CanWriteImage(image, format, &error) ||
            !WriteThroughTemporary(o.writeImage,
                                   [&](const std::string& temporary, std::string* reason) {
                                       return WriteImage(temporary, image, format, reason);
                                   },
                                   &error)) {
            Complain(error);
            return kExitUsage;
        }
        return kExitDone;
    }

    std::vector<PeerTiming> peers;
    MagickFigure read;
    // Before any timing, so that a wrong --peer is reported at once and not after the long runs.
    if (!ReadPeers(o, &peers, &read)) return kExitUsage;
    // The real entry point goes here and the wrapper only into the copy passed on. Storing the
    // wrapper here would make TimedEntry call itself without end.
    timedModule = platform.entry;
    BenchPlatform timed = platform;
    timed.entry = TimedEntry;

    // Zero selects the library's full worker count, which the call returns.
    const int16_t all = SupportSetThreadCount(0);
    const int32_t runs = o.benchRuns;
    try {
        SizeFigures small;
        if (!MeasureSize(timed, MakeBenchImage(kRows, kCols), runs, &small)) return kExitFilter;
        std::optional<SizeFigures> large;
        // With --quick the second size stays empty, and its table and the per-pixel target are
        // left out.
        if (!o.quick) {
            large.emplace();
            // 6000 rows by 8000 columns, four times the pixels of the small picture.
            if (!MeasureSize(timed, MakeBenchImage(2 * kRows, 2 * kCols), runs, &*large)) return kExitFilter;
        }
        const std::vector<int16_t> counts = WorkerCounts(all);
        std::vector<RunTime> scaling;
        std::vector<double> loopMs;
        if (!MeasureScaling(timed, MakeBenchImage(kRows, kCols), counts, runs, &scaling, &loopMs))
            return kExitFilter;

        // Nothing is printed before this point, so a failed measurement leaves no partial table.
        PrintSizeTable(small, all, runs, peers, nullptr);
        std::printf("\n");
        if (large) {
            PrintSizeTable(*large, all, runs, {}, &small);
            std::printf("\n");
        }
        PrintScaling(counts, scaling, loopMs, small.Megapixels());
        std::printf("\n");
        if (!peers.empty()) {
            PrintPeers(peers, read);
            std::printf("\n");
        }
        PrintTargets(small, large ? &*large : nullptr, peers, counts, scaling, loopMs);
        // The platform may supply no such function, or one that returns 0 for no figure; the line
        // is then left out.
        if (platform.peakMemory && platform.peakMemory() > 0)
            std::printf("\nPeak memory of this benchmark: %.1f MiB\n", double(platform.peakMemory()) / 1048576);
    } catch (const std::bad_alloc&) {
        // Covers every allocation in the block above. The sessions and pictures have been released
        // by the time this message is given.
        Complain("not enough memory for the benchmark's pictures");
        return kExitUsage;
    }
    return kExitDone;
}

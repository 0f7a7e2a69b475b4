/*
 * Prints the benchmark's figures as fixed-width tables on stdout and sets them against the
 * targets. The functions share no state and work from their arguments alone, so the caller chooses
 * which tables appear and in what order. The scaling table and the targets read `counts`, the run
 * times and the loop times by the same index, with the first entry as the baseline. Nothing is
 * returned: a missed target shows only as a line of text.
 */
#include "host/bench/report.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "host/bench/calibration.h"
#include "params/vocabulary.h"

namespace {

// One line of the targets: what was asked, what was measured, met or not.
void PrintTarget(bool met, const std::string& text) {
    std::printf("  [%s] %s\n", met ? "met" : "MISSED", text.c_str());
}

// printf into a string.
std::string Text(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The result is cut at 255 characters; vsnprintf still terminates it.
std::string Text(const char* format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    return line;
}

}  // namespace

// `reference`, when not null, is another picture size to compare the cost of a pixel with. It and
// the peers add columns at the right, so the heading and the rows must add them in the same order
// and width.
void PrintSizeTable(const SizeFigures& f, int16_t workers, int32_t runs, const std::vector<PeerTiming>& peers,
                    const SizeFigures* reference) {
    std::printf("Final run, %d x %d RGB (%.1f MP), Amount %d, Ridges %d, %d workers, median of %d runs\n",
                f.cols, f.rows, f.Megapixels(), kBenchAmount, kBenchRidges, workers, runs);
    std::printf("  %-16s %-9s %9s %8s %7s %9s %9s %8s", "style", "method", "ms", "MP/s", "x copy", "tiles ms",
                "steps ms", "host ms");
    if (reference) std::printf(" %12s", "per pixel");
    for (const PeerTiming& peer : peers) std::printf(" %13s", peer.label.c_str());
    std::printf("\n");
    for (int s = 0; s < 3; ++s)
        for (int m = 0; m < 3; ++m) {
            // The indices of `runs` also pick the names from the term tables, so both must keep
            // the same order.
            const RunTime& t = f.runs[s][m];
            // Times are in ms, hence the division by 1000: 12 MP in 60 ms is 200 MP/s. A copy time
            // of 0 prints 0 in place of a ratio.
            std::printf("  %-16s %-9s %9.1f %8.1f %7.2f %9.1f %9.1f %8.1f", kStyleTerms[s].title,
                        kInterpolationTerms[m].name, t.total, f.Megapixels() / (t.total / 1000),
                        f.copyMs > 0 ? t.total / f.copyMs : 0, t.tiles, t.steps, t.Host());
            if (reference) {
                // Milliseconds per megapixel on both sides, so the sizes cancel out: 264 ms for 48
                // MP is 5.5, 60 ms for 12 MP is 5, and the column shows +10.0%.
                const double here = t.total / f.Megapixels();
                const double there = reference->runs[s][m].total / reference->Megapixels();
                std::printf(" %+11.1f%%", (here / there - 1) * 100);
            }
            // A peer has one time, set against each row in turn: 300 ms against our 60 ms prints
            // 5.0x, and a value below 1 means the peer was faster.
            for (const PeerTiming& peer : peers) std::printf(" %12.1fx", peer.ms / t.total);
            std::printf("\n");
        }
    // Three bytes a pixel, and the rate counts each byte twice, as read and as written. 4000 x
    // 3000 is 34.3 MiB; copied in 4 ms that is 72 million bytes moved, or 18.0 GB/s. The size is
    // in binary units, the rate in decimal ones.
    std::printf("  plain copy of the image's %.1f MiB: %.2f ms (%.1f GB/s)", double(f.rows) * f.cols * 3 / 1048576,
                f.copyMs, f.copyMs > 0 ? double(f.rows) * f.cols * 3 * 2 / (f.copyMs / 1000) / 1e9 : 0);
    std::printf("\n  x copy: the run's time over the copy's; tiles: every Continue; steps: Prepare, Start and\n"
                "  Finish; host: the rest (delivery, the host's output image)\n");
    std::printf("  the session's first run (Around center nearest), whose output image is new memory: %.1f ms\n",
                f.firstMs);
    if (!peers.empty()) std::printf("  peer columns: ImageMagick's time over ours (how many times faster we are)\n");
    if (reference) std::printf("  per pixel: the cost of a pixel against the %.0f MP run\n", reference->Megapixels());
}

// `times` and `loops` need an entry for each of `counts`, in the same order.
void PrintScaling(const std::vector<int16_t>& counts, const std::vector<RunTime>& times,
                  const std::vector<LoopTimes>& loops, double megapixels) {
    std::printf("Scaling, Around center bilinear, %.1f MP\n", megapixels);
    std::printf("  %7s %9s %8s %9s %9s %9s %8s %11s %8s\n", "workers", "ms", "MP/s", "speed-up", "tiles ms", "steps ms",
                "host ms", "machine", "vector");
    for (size_t i = 0; i < counts.size(); ++i) {
        const LoopSpeedups machine = LoopSpeedup(loops, i);
        // The speed-up is against the first entry, whose own row therefore reads 1.00x: 240 ms
        // there and 40 ms here print 6.00x.
        std::printf("  %7d %9.1f %8.1f %8.2fx %9.1f %9.1f %8.1f %10.2fx %7.2fx\n", counts[i], times[i].total,
                    megapixels / (times[i].total / 1000), times[0].total / times[i].total, times[i].tiles,
                    times[i].steps, times[i].Host(), machine.scalar, machine.vector);
    }
    std::printf("  machine: the speed-up of a fixed arithmetic loop on as many workers, timed just after;\n"
                "  vector: the same in 128-bit vector products, as the kernels and the resampler make them\n"
                "  (processors that share a core's vector units show there alone)\n");
}

// The peers' times already have the plain read taken off; it is printed so that the full time can
// be had by adding it back.
void PrintPeers(const std::vector<PeerTiming>& peers, const MagickFigure& read) {
    std::printf("Peer: ImageMagick convert -bench, best over its thread counts, less its plain read (%.1f ms)\n",
                read.seconds * 1000);
    for (const PeerTiming& peer : peers)
        std::printf("  %-14s %9.1f ms at %d threads\n", peer.label.c_str(), peer.ms, peer.threads);
}

// Each target is printed only when its figures exist: a copy time, a second picture size, more
// than one worker count.
void PrintTargets(const SizeFigures& small, const SizeFigures* large, const std::vector<int16_t>& counts,
                  const std::vector<RunTime>& scaling, const std::vector<LoopTimes>& loops) {
    // The speed against the peers' is a target of the pairs that follow this
    // table (remap's, timed beside each run); ImageMagick's columns inform.
    std::printf("Targets\n");
    if (small.copyMs > 0) {
        double worst = 0;
        int which = 0;
        // The inner loop stops at the second method, so the third is not held to this target.
        for (int s = 0; s < 3; ++s)
            for (int m = 0; m < 2; ++m) {
                const double ratio = small.runs[s][m].total / small.copyMs;
                // Style and method are packed into one number and unpacked for the message: style
                // 2, method 1 is 7, and 7 / 3 = 2, 7 % 3 = 1.
                if (ratio > worst) worst = ratio, which = s * 3 + m;
            }
        PrintTarget(worst <= 4, Text("nearest and bilinear within 4 times the plain copy: worst %s %s, %.2f times",
                                     kStyleTerms[which / 3].title, kInterpolationTerms[which % 3].name, worst));
    }
    if (large) {
        double worst = 0;
        for (int s = 0; s < 3; ++s)
            for (int m = 0; m < 3; ++m) {
                const double here = large->runs[s][m].total / large->Megapixels();
                const double there = small.runs[s][m].total / small.Megapixels();
                // The difference counts in both directions: a pixel 20 % cheaper on the large
                // picture misses the target just as one 20 % dearer does.
                worst = std::max(worst, std::abs(here / there - 1));
            }
        PrintTarget(worst <= 0.15, Text("per-pixel cost at %.0f MP within 15 %% of %.0f MP: largest difference %.1f %%",
                                        large->Megapixels(), small.Megapixels(), worst * 100));
    }
    if (counts.size() > 1) {
        // The last count is taken as the full number of workers, and the message calls the first
        // one "one", so `counts` must run from 1 up to the full number. With 8 workers the wanted
        // speed-up is 8 * 8 / 15 = 4.27; from 15 on it stays at 8.
        const int16_t all = counts.back();
        // 8 times on 15 logical processors; proportionally less on fewer.
        const double wanted = 8.0 * std::min<int16_t>(all, 15) / 15;
        const double speedup = scaling.front().total / scaling.back().total;
        const LoopSpeedups machine = LoopSpeedup(loops, counts.size() - 1);
        PrintTarget(speedup >= wanted, Text("all %d workers at least %.1f times faster than one: %.2f times (the "
                                            "machine's loops: %.2f times, in vectors %.2f)",
                                            all, wanted, speedup, machine.scalar, machine.vector));
    }
}

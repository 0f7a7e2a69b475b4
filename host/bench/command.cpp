/*
 * Carries out the bench command in one of two ways: it writes the generated picture to a file and
 * stops, or it measures and then prints. Measuring goes from the peers' files to the small
 * picture, the optional large one and the series of worker counts. The tables are printed only
 * after every measurement has succeeded, so a failed one leaves no partial table.
 */
#include "host/bench/command.h"

#include <cstdio>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "boundary/support.h"
#include "host/bench/calibration.h"
#include "host/bench/measure.h"
#include "host/bench/peers.h"
#include "host/bench/picture.h"
#include "host/bench/report.h"
#include "host/cli/complain.h"
#include "host/cli/exit_codes.h"
#include "host/images/image_io.h"
#include "host/files/write_through_temporary.h"

int BenchCommand(const CliOptions& o, const BenchPlatform& platform) {
    constexpr int32_t kRows = 3000, kCols = 4000;
    std::string error;
    if (!o.writeImage.empty()) {
        const HostImage image = MakeBenchImage(kRows, kCols);
        const ImageFormat format = OutputFormatForPath(o.writeImage);
        // The format check comes first, so an image that cannot be written in it never reaches the
        // temporary file.
        if (!CanWriteImage(image, format, &error) ||
            !WriteThroughTemporary(o.writeImage,
                                   [&](std::FILE* file, std::string* reason) {
                                       return WriteImage(file, image, format, reason);
                                   },
                                   &error)) {
            Complain(error);
            return kExitUsage;
        }
        return kExitDone;
    }

    std::vector<PeerTiming> peers;
    MagickFigure read;
    // Read before the long measurements, so unusable peer files end the command at once.
    if (!ReadPeers(o, &peers, &read)) return kExitUsage;
    const EntryPoint timed = TimedEntryFor(platform.entry);

    // The count returned here becomes the last entry of the scaling series and the worker count
    // shown in the size tables.
    const int16_t all = SupportSetThreadCount(0);
    const int32_t runs = o.benchRuns;
    try {
        SizeFigures small;
        if (!MeasureSize(timed, MakeBenchImage(kRows, kCols), runs, &small)) return kExitFilter;
        std::optional<SizeFigures> large;
        if (!o.quick) {
            large.emplace();
            // Twice the rows and columns make 6000 by 8000, four times the small picture's pixels.
            // Each picture is made anew and handed over, so it is released before the next one is
            // made.
            if (!MeasureSize(timed, MakeBenchImage(2 * kRows, 2 * kCols), runs, &*large)) return kExitFilter;
        }
        const std::vector<int16_t> counts = WorkerCounts(all);
        std::vector<RunTime> scaling;
        std::vector<LoopTimes> loops;
        if (!MeasureScaling(timed, MakeBenchImage(kRows, kCols), counts, runs, &scaling, &loops))
            return kExitFilter;

        PrintSizeTable(small, all, runs, peers, nullptr);
        std::printf("\n");
        if (large) {
            PrintSizeTable(*large, all, runs, {}, &small);
            std::printf("\n");
        }
        PrintScaling(counts, scaling, loops, small.Megapixels());
        std::printf("\n");
        if (!peers.empty()) {
            PrintPeers(peers, read);
            std::printf("\n");
        }
        // With --quick the large figures were never made, and a null pointer tells PrintTargets
        // so.
        PrintTargets(small, large ? &*large : nullptr, counts, scaling, loops);
        if (platform.peakMemory && platform.peakMemory() > 0)
            std::printf("\nPeak memory of this benchmark: %.1f MiB\n", double(platform.peakMemory()) / 1048576);
    } catch (const std::bad_alloc&) {
        Complain("not enough memory for the benchmark's pictures");
        return kExitUsage;
    }
    return kExitDone;
}

/*
 * Collects the benchmark's figures by running a FilterSession over every pairing of three styles
 * and three interpolations, or over a series of worker counts. Both functions take the image by
 * value and move it into the session, and both stop at the first run that fails.
 */
#include "host/bench/measure.h"

#include <algorithm>
#include <string>

#include "boundary/support.h"
#include "host/bench/calibration.h"
#include "host/cli/complain.h"

bool MeasureSize(EntryPoint entry, HostImage image, int32_t runs, SizeFigures* figures) {
    figures->rows = image.rows;
    figures->cols = image.cols;
    {
        // A copy takes a millisecond or so: more runs steady its median.
        PixelBytes copy(image.pixels.size(), 1);
        // The target was filled beforehand, so its memory is already in use when timing starts.
        // The copy must precede the session, which takes the image's pixels away.
        figures->copyMs = TimeCopy(image.pixels, &copy, std::max(runs, 25));
    }
    FilterSession session(entry, std::move(image), SessionOptions());
    for (int m = 0; m < 3; ++m) {
        SessionOptions options;
        options.interpolation = kInterpolationTerms[m].code;
        session.SetOptions(options);
        for (int s = 0; s < 3; ++s) {
            const std::optional<RunTime> time =
                TimeRuns(session, kStyleTerms[s], runs, m == 0 && s == 0 ? &figures->firstMs : nullptr);
            if (!time) return false;
            figures->runs[s][m] = *time;
        }
    }
    return true;
}

bool MeasureScaling(EntryPoint entry, HostImage image, const std::vector<int16_t>& counts,
                    int32_t runs, std::vector<RunTime>* times, std::vector<LoopTimes>* loops) {
    SessionOptions options;
    options.interpolation = intpBilinear;
    FilterSession session(entry, std::move(image), options);
    for (int16_t count : counts) {
        if (SupportSetThreadCount(count) != count) {
            Complain("the support library did not take a worker count of " + std::to_string(count));
            SupportSetThreadCount(0);
            return false;
        }
        const std::optional<RunTime> time = TimeRuns(session, kStyleTerms[0], runs);
        // The loops must run before the count is reset, so that they see the same workers as the
        // filter. They are stored only on success, which keeps both lists equally long.
        if (time) loops->push_back(TimeLoops(3));
        SupportSetThreadCount(0);
        if (!time) return false;
        times->push_back(*time);
    }
    return true;
}

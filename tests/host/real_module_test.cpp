// The host driving the real filter module, linked in, through whole runs.
#include <gtest/gtest.h>

#include <cstring>

#include "boundary/entry.h"
#include "boundary/support.h"
#include "host/session/session.h"
#include "params/params.h"
#include "tests/common/pictures.h"

namespace {

// Each session in these tests is built from these options, so every run gets interpolation 2
// whatever default SessionOptions has.
SessionOptions Options() {
    SessionOptions options;
    options.interpolation = 2;
    return options;
}

// Walks a's rows, columns and planes, so b must have the same size and layout. A pixel counts once
// however many of its planes differ. Differences within `inside` are counted; one anywhere else
// only sets the flag, which is cleared first, so the caller's starting value does not matter.
size_t ChangedPixels(const HostImage& a, const HostImage& b, HostRect inside, bool* changedOutside) {
    size_t changed = 0;
    *changedOutside = false;
    for (int r = 0; r < a.rows; ++r)
        for (int c = 0; c < a.cols; ++c) {
            const bool differs = std::memcmp(a.PixelAt(r, c), b.PixelAt(r, c), size_t(a.Planes())) != 0;
            // Bottom and right are exclusive: with {10, 20, 290, 275}, row 289 is inside and row
            // 290 is not.
            const bool in = r >= inside.top && r < inside.bottom && c >= inside.left && c < inside.right;
            if (differs && in) ++changed;
            if (differs && !in) *changedOutside = true;
        }
    return changed;
}

TEST(RealModule, FiltersTheAreaAndKeepsItsParametersBetweenRuns) {
    // Taken before the session exists and compared after its scope has closed, because a live
    // session still owns the parameter block.
    const int32_t before = SupportLiveBlocks();
    {
        FilterSession session(ENTRYPOINT1, PatternImage(300, 280, 3, 1), Options());
        RunRequest request;
        request.filterRect = HostRect{10, 20, 290, 275};  // two tiles across, two down
        const RunOutcome outcome = session.Run(request);
        ASSERT_TRUE(outcome.Succeeded()) << outcome.result << " " << outcome.hostError;
        bool outside = false;
        // The area has 280 x 255 = 71400 pixels. The low bound shows that the filter had an effect
        // without fixing its exact output.
        EXPECT_GT(ChangedPixels(session.Source(), session.Result(), request.filterRect, &outside), 1000u);
        EXPECT_FALSE(outside);

        // The defaults were recorded, and the block survives into the next run.
        ASSERT_TRUE(session.Recorded().has_value());
        const Handle kept = session.Block().paramHandle;
        ASSERT_NE(kept, nullptr);
        request.play = true;
        request.script.items = {{keyAmount, false, 0, 500}};
        ASSERT_TRUE(session.Run(request).Succeeded());
        EXPECT_EQ(session.Block().paramHandle, kept);
        const std::vector<ScriptItem>& recorded = session.Recorded()->items;
        // One key was played and three are recorded, so the module fills in the keys that the
        // script leaves out.
        ASSERT_EQ(recorded.size(), 3u);
        EXPECT_EQ(recorded[0].value, 100);  // pinned by the module's read
        EXPECT_EQ(recorded[1].value, kDefaultRidges);
        EXPECT_EQ(uint32_t(recorded[2].value), valuePondRipples);
    }
    EXPECT_EQ(SupportLiveBlocks(), before);
}

TEST(RealModule, UnselectedPixelsKeepTheirValues) {
    HostImage image = PatternImage(64, 64, 1, 0);
    std::vector<uint8_t> selection(64 * 64, 0);
    // Only columns 32 to 63 are selected, which is the rectangle {0, 32, 64, 64} checked below.
    for (int r = 0; r < 64; ++r)
        for (int c = 32; c < 64; ++c) selection[size_t(r * 64 + c)] = 255;
    FilterSession session(ENTRYPOINT1, image, Options());
    ASSERT_TRUE(session.SetSelection(selection));
    ASSERT_TRUE(session.Run(RunRequest()).Succeeded());
    EXPECT_FALSE(session.Block().hostBlendsMask);  // the module weights the effect itself
    bool outside = false;
    EXPECT_GT(ChangedPixels(session.Source(), session.Result(), HostRect{0, 32, 64, 64}, &outside), 100u);
    EXPECT_FALSE(outside);
}

TEST(RealModule, FailuresLeaveTheResultAlone) {
    {
        SCOPED_TRACE("an area too large for the module");
        FilterSession session(ENTRYPOINT1, PatternImage(2, 11501, 1, 0), Options());
        const RunOutcome outcome = session.Run(RunRequest());
        EXPECT_EQ(outcome.result, resultStopped);
        EXPECT_EQ(outcome.selector, selectorPrepare);
    }
    {
        SCOPED_TRACE("stopped by the user");
        FilterSession session(ENTRYPOINT1, PatternImage(40, 40, 3, 0), Options());
        // The request is not tied to a session, so it has to be cleared after the run or it would
        // carry over into later tests.
        RequestHostStop();
        const RunOutcome outcome = session.Run(RunRequest());
        ClearHostStop();
        EXPECT_FALSE(outcome.Succeeded());
        EXPECT_TRUE(outcome.stoppedByUser);
        EXPECT_EQ(session.Result().pixels, session.Source().pixels);
    }
}

}  // namespace

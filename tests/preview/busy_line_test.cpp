// The busy line's blink: what each call draws, from the state the last one left.
#include <string>
#include <vector>

#include "tests/preview/preview_fixture.h"

namespace {

std::string drawn;  // 'B' black, 'F' face colour, one a call of the drawer
void RecordLine(bool black) { drawn += black ? 'B' : 'F'; }

struct BlinkCase {
    const char* name;
    std::vector<bool> erases;  // the calls, in order: erase or blink
    const char* expected;
    bool shownAfter;
};

const BlinkCase kBlinks[] = {
    {"a blink shows the line", {false}, "B", true},
    {"blinking twice returns it to the face colour", {false, false}, "BF", false},
    {"three blinks show it again", {false, false, false}, "BFB", true},
    {"an erase after a blink clears it", {false, true}, "BF", false},
    {"erasing an erased line draws the face colour again", {true, true}, "FF", false},
    {"a blink after an erase shows it", {true, false}, "FB", true},
};

TEST_F(PreviewTest, BlinksAlternateAndEraseAlwaysDrawsTheFaceColour) {
    busyLineDrawer = RecordLine;
    for (const BlinkCase& c : kBlinks) {
        SCOPED_TRACE(c.name);
        previewState.busyLineShown = false;
        drawn.clear();
        for (bool erase : c.erases) ToggleBusyIndicator(erase);
        EXPECT_EQ(drawn, c.expected);
        EXPECT_EQ(bool(previewState.busyLineShown), c.shownAfter);
    }
    busyLineDrawer = nullptr;
}

TEST_F(PreviewTest, WithoutALineToDrawTheBlinkOnlyKeepsItsState) {
    busyLineDrawer = nullptr;
    previewState.busyLineShown = false;
    ToggleBusyIndicator(false);
    EXPECT_TRUE(previewState.busyLineShown);
    ToggleBusyIndicator(true);
    EXPECT_FALSE(previewState.busyLineShown);
}

}  // namespace

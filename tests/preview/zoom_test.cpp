// Zooming and dragging the preview: the levels from the whole image to 1600%, the
// label, what happens to the buttons at the limits, the view each level and each
// drag gives, and the one-step zoom in made from the image on screen.
#include <cstdlib>
#include <string>

#include "tests/preview/preview_fixture.h"

namespace {

// A colour byte of image pixel (x, y), plane k; and a transparency byte.
uint8_t ImageByte(int32_t x, int32_t y, int32_t k) { return uint8_t(x * 7 + y * 13 + k * 50); }
// The product wraps to eight bits, so (100, 10) gives 351, stored as 95. Moving one column changes
// the byte by 3 and one row by 5, so a proxy that is one pixel off either way shows up as wrong
// bytes.
uint8_t AlphaByte(int32_t x, int32_t y) { return uint8_t(x * 3 + y * 5 + 1); }

// Takes no zoom argument: the text follows the zoom fields in previewState at the time of the
// call. Returning std::string makes EXPECT_EQ compare characters rather than pointers.
std::string Label() {
    char text[16];
    FormatZoomLabel(text, sizeof text);
    return text;
}

// The helpers all work on the global previewState. SetUpView comes first, because the others need
// its view and buffers; PlaceAtZoom then changes the level, and ShowRenderedView fills the proxy
// for the level set last. A test that calls SetUpView in a loop frees the buffers at the end of
// each round.
class ZoomTest : public PreviewTest {
protected:
    // A 1000-row, 800-column image, a 98 x 98 area, and the view of the whole
    // image with its buffers, as the first update leaves them.
    void SetUpView(int16_t transparency = 0) {
        // Rows come before columns here, so view rectangles are limited to 800 on the right and
        // 1000 at the bottom.
        SetImage(1000, 800);
        SetArea(98, 98);
        SetExtras(transparency, 0, 0);
        previewState.displayPlanes = CountDisplayPlanes();
        // ASSERT_TRUE leaves only this helper, not the test that called it, and compiles only
        // because the helper returns void.
        ASSERT_TRUE(AllocatePreviewBuffers());
        ResetPreviewView();
        PlaceFirstView();
    }

    // Puts the view of the current zoom where the view is now centred.
    void PlaceAtZoom(int32_t zoomIn, int32_t zoomOut) {
        PreviewState& p = previewState;
        // The zoom is stored before ZoomedViewSize runs, since that call receives just the mode,
        // and one mode covers many levels: 200% and 300% are both Magnified but need views 50 and
        // 33 pixels wide.
        p.zoomIn = zoomIn;
        p.zoomOut = zoomOut;
        // Actual size counts as Reduced; Magnified starts at 200%.
        const ProxyMode mode = zoomIn > 1 ? ProxyMode::Magnified : ProxyMode::Reduced;
        int32_t width = 0, height = 0;
        ZoomedViewSize(mode, &width, &height);
        const ImageRect& v = p.viewRect;
        // v refers to the same rectangle that is passed as the output, but both centre coordinates
        // are computed before the call, so they come from the old view.
        PlaceViewRect((v.left + v.right) / 2, (v.top + v.bottom) / 2, width, height, &p.viewRect);
        // Comes last, once the zoom and the view are both in place. A 50-pixel view at 200% ends
        // with a proxy 100 pixels wide.
        SetProxySize(mode);
    }

    // The proxy of a completed render at the current magnification, shown.
    void ShowRenderedView() {
        // Stands in for a real render by writing bytes that depend only on image coordinates, so a
        // later check can tell which image pixel any proxy pixel came from. zoomOut plays no part
        // in the mapping, which therefore holds for 100% and above.
        PreviewState& p = previewState;
        const int32_t z = p.zoomIn;
        for (int32_t py = 0; py < p.proxyHeight; ++py)
            for (int32_t px = 0; px < p.proxyWidth; ++px) {
                // Integer division gives each image pixel a block of z by z proxy pixels: at z =
                // 2, px 6 and 7 both show column left + 3.
                const int32_t x = p.viewRect.left + px / z, y = p.viewRect.top + py / z;
                for (int32_t k = 0; k < p.displayPlanes; ++k)
                    p.proxyImage[py * p.proxyRowBytes + px * p.displayPlanes + k] = ImageByte(x, y, k);
                // Transparency rows are packed at proxyWidth bytes, while image rows are
                // proxyRowBytes apart; the two strides must not be mixed.
                if (p.proxyTransparency) p.proxyTransparency[py * p.proxyWidth + px] = AlphaByte(x, y);
            }
        // These fields describe the picture on screen. The one-step zoom needs shownZoomIn to
        // match the current level and previewDirty to be clear, or it leaves the work to a full
        // update.
        p.shownWidth = p.proxyWidth;
        p.shownHeight = p.proxyHeight;
        p.shownZoomIn = z;
        p.previewDirty = false;
    }

    // Every proxy pixel shows the image pixel of the view under it.
    void ExpectProxyShowsView() {
        const PreviewState& p = previewState;
        const int32_t z = p.zoomIn;
        // Mismatches are counted and reported once; an expectation per byte would print thousands
        // of failures for a single shifted row.
        int wrong = 0;
        for (int32_t py = 0; py < p.proxyHeight; ++py)
            for (int32_t px = 0; px < p.proxyWidth; ++px) {
                const int32_t x = p.viewRect.left + px / z, y = p.viewRect.top + py / z;
                for (int32_t k = 0; k < p.displayPlanes; ++k)
                    wrong += p.proxyImage[py * p.proxyRowBytes + px * p.displayPlanes + k] != ImageByte(x, y, k);
                if (p.proxyTransparency) wrong += p.proxyTransparency[py * p.proxyWidth + px] != AlphaByte(x, y);
            }
        EXPECT_EQ(wrong, 0) << "proxy bytes that show another image pixel";
    }
};

// The scale is zoomIn / zoomOut, and one of the two is 1.
struct LabelCase {
    const char* name;
    int32_t zoomIn, zoomOut;
    const char* label;
};

// The sixth is the row that tells truncation from rounding: 100 / 6 is 16.67 and must read 16%,
// whereas 33.3 and 14.3 give the same text either way.
const LabelCase kLabels[] = {
    {"magnified 16 times", 16, 1, "1600%"}, {"one step down from the top", 15, 1, "1500%"},
    {"magnified twice", 2, 1, "200%"},      {"actual size", 1, 1, "100%"},
    {"half", 1, 2, "50%"},                  {"a third, truncated", 1, 3, "33%"},
    {"a sixth", 1, 6, "16%"},               {"a seventh", 1, 7, "14%"},
};

// Sets the two zoom fields and nothing else, so the label needs neither a view nor buffers.
TEST_F(ZoomTest, TheLabelIsTheTruncatedPercentage) {
    for (const LabelCase& c : kLabels) {
        SCOPED_TRACE(c.name);
        previewState.zoomIn = c.zoomIn;
        previewState.zoomOut = c.zoomOut;
        EXPECT_EQ(Label(), c.label);
    }
}

// From the whole image (maxZoomOut 11) every "+" moves one level up to 1600%, and
// every "-" back: the label follows, the other button is enabled, and the pressed
// one is disabled with the focus moved away as it reaches its limit.
TEST_F(ZoomTest, EveryLevelFromTheWholeImageTo1600Percent) {
    SetUpView();
    PreviewState& p = previewState;
    // The number fits the sizes: at 1:10 the 98-pixel area covers 980 of the 1000 rows, at 1:11 it
    // covers 1078. The label list and the step counts below depend on it.
    ASSERT_EQ(p.maxZoomOut, 11);
    PlaceAtZoom(1, 11);
    // A stale image keeps the steps off the fast path, so previewDirty must still be set after
    // every press in the loop.
    p.previewDirty = true;
    // Ten labels for 1:10 up to 1:1, then fifteen for 2:1 up to 16:1. Truncation shows again at
    // 1:8, where 12.5 becomes 12%.
    const char* upward[] = {"10%", "11%", "12%", "14%", "16%", "20%", "25%", "33%", "50%", "100%",
                            "200%", "300%", "400%", "500%", "600%", "700%", "800%", "900%", "1000%",
                            "1100%", "1200%", "1300%", "1400%", "1500%", "1600%"};
    for (const char* label : upward) {
        SCOPED_TRACE(label);
        const ZoomControls c = StepZoomIn();
        EXPECT_TRUE(c.relabel);
        EXPECT_EQ(Label(), label);
        // The opposite button is enabled on every successful step, not just on the one that leaves
        // the limit.
        EXPECT_EQ(c.enable, ZoomButton::Out);
        const bool top = std::string(label) == "1600%";
        EXPECT_EQ(c.disable, top ? ZoomButton::In : ZoomButton::None);
        EXPECT_EQ(c.focus, top ? ZoomButton::Out : ZoomButton::None);
        EXPECT_TRUE(p.previewDirty);
        // Levels never mix the two factors; a ratio such as 3:2 would break this.
        EXPECT_TRUE(p.zoomIn == 1 || p.zoomOut == 1);
    }
    {
        SCOPED_TRACE("a press at 1600% only moves the focus");
        // A copy, because the press works on p.viewRect itself.
        const ImageRect view = p.viewRect;
        const ZoomControls c = StepZoomIn();
        EXPECT_FALSE(c.relabel);
        EXPECT_EQ(c.disable, ZoomButton::In);
        EXPECT_EQ(c.focus, ZoomButton::Out);
        EXPECT_EQ(c.enable, ZoomButton::None);
        EXPECT_EQ(p.zoomIn, 16);
        EXPECT_EQ(p.viewRect, view);
    }
    {
        SCOPED_TRACE("\"-\" from 1600% shows 1500% and enables \"+\"");
        const ZoomControls c = StepZoomOut();
        EXPECT_EQ(Label(), "1500%");
        EXPECT_EQ(c.enable, ZoomButton::In);
        EXPECT_EQ(c.disable, ZoomButton::None);
    }
    // From 15:1, fourteen presses reach 1:1 and nine more reach 1:10, which makes 23 and leaves
    // one level for the limit check below.
    for (int step = 0; step < 23; ++step) StepZoomOut();
    EXPECT_EQ(Label(), "10%");
    {
        SCOPED_TRACE("reaching the whole image disables \"-\"");
        const ZoomControls c = StepZoomOut();
        // 100 / 11 is 9.09, truncated to 9%.
        EXPECT_EQ(Label(), "9%");
        EXPECT_EQ(c.disable, ZoomButton::Out);
        EXPECT_EQ(c.focus, ZoomButton::In);
        EXPECT_EQ(c.enable, ZoomButton::In);
    }
    {
        SCOPED_TRACE("a press there only moves the focus");
        const ZoomControls c = StepZoomOut();
        EXPECT_FALSE(c.relabel);
        EXPECT_EQ(c.disable, ZoomButton::Out);
        EXPECT_EQ(c.focus, ZoomButton::In);
        EXPECT_EQ(p.zoomOut, 11);
    }
}

TEST_F(ZoomTest, WithThePreviewOffNothingChanges) {
    SetUpView();
    PreviewState& p = previewState;
    p.previewOn = false;
    const ImageRect view = p.viewRect;
    // A braced list is evaluated from left to right, so "+" is pressed before "-", and both
    // presses are over before the first check runs.
    for (ZoomControls c : {StepZoomIn(), StepZoomOut()}) {
        EXPECT_FALSE(c.relabel);
        EXPECT_EQ(c.disable, ZoomButton::None);
        EXPECT_EQ(c.enable, ZoomButton::None);
    }
    // SetUpView leaves the zoom at 1:1, so these are the starting values.
    EXPECT_EQ(p.zoomIn, 1);
    EXPECT_EQ(p.zoomOut, 1);
    EXPECT_EQ(p.viewRect, view);
}

// When magnified, the view is the area divided by the zoom, truncated, plus one: 98 / 3 + 1 = 33
// and 98 / 16 + 1 = 7. When reduced it is the area times zoomOut, cut to whole blocks of the
// image: at 1:11, 800 / 11 gives 72 blocks, or 792 columns. The proxy is the view scaled by the
// zoom, so 7 * 16 = 112.
struct ViewCase {
    const char* name;
    int32_t zoomIn, zoomOut;
    int32_t width, height;          // of the view, in image pixels
    int16_t proxyWidth, proxyHeight;
};

// The 98 x 98 area on the 800 x 1000 image, centred on (400, 500).
const ViewCase kViews[] = {
    {"200%: half the area and one pixel more", 2, 1, 50, 50, 100, 100},
    {"300%", 3, 1, 33, 33, 99, 99},
    {"1600%: a proxy 14 pixels wider than the area", 16, 1, 7, 7, 112, 112},
    {"100%", 1, 1, 98, 98, 98, 98},
    {"50%", 1, 2, 196, 196, 98, 98},
    {"9%: the whole image, cut to whole blocks", 1, 11, 792, 990, 72, 90},
};

TEST_F(ZoomTest, EachLevelGivesItsViewAroundTheSameCentre) {
    for (const ViewCase& c : kViews) {
        SCOPED_TRACE(c.name);
        SetUpView();
        PlaceAtZoom(c.zoomIn, c.zoomOut);
        const ImageRect& v = previewState.viewRect;
        EXPECT_EQ(v.right - v.left, c.width);
        EXPECT_EQ(v.bottom - v.top, c.height);
        EXPECT_EQ(previewState.proxyWidth, c.proxyWidth);
        EXPECT_EQ(previewState.proxyHeight, c.proxyHeight);
        // The 1:11 view is 792 by 990 and nearly fills the image, so its position is set by the
        // edges and by the cut to whole blocks rather than by the old centre.
        if (c.zoomOut < 11) {
            // One pixel of slack, because a view of odd width such as 33 has no whole-pixel centre
            // and the halving drops the fraction.
            EXPECT_LE(std::abs((v.left + v.right) / 2 - 400), 1);
            EXPECT_LE(std::abs((v.top + v.bottom) / 2 - 500), 1);
        }
        // Releases this round's buffers before the next SetUpView allocates again.
        FreePreviewBuffers();
    }
}

// Goes from 1:1 to 2:1. The enlarged proxy is compared with the image formulas at the new view's
// coordinates, so both the doubling and the offset of the new view inside the old one have to be
// right.
TEST_F(ZoomTest, OneStepInFromACompletedRenderEnlargesTheShownImage) {
    for (int16_t transparency : {0, 1}) {
        SCOPED_TRACE(transparency ? "with a transparency plane" : "colour only");
        SetUpView(transparency);
        PreviewState& p = previewState;
        ShowRenderedView();
        const ZoomControls c = StepZoomIn();
        EXPECT_EQ(Label(), "200%");
        EXPECT_EQ(c.enable, ZoomButton::Out);
        EXPECT_FALSE(p.previewDirty) << "the fast path shows 200% at once";
        ExpectProxyShowsView();
        // The last completed render was at 100%: 300% needs a full update.
        StepZoomIn();
        EXPECT_TRUE(p.previewDirty);
        FreePreviewBuffers();
    }
}

TEST_F(ZoomTest, OneStepInFromAMagnifiedRender) {
    SetUpView(1);
    PreviewState& p = previewState;
    // Steps 2 to 3, 7 to 8 and 15 to 16, the last one reaching the top level. The new block size
    // is not a multiple of the old one, so pixels cannot simply be doubled. Buffers are kept
    // across the rounds, as PlaceAtZoom and ShowRenderedView set up everything that changes.
    for (int32_t shown : {2, 7, 15}) {
        SCOPED_TRACE(shown);
        PlaceAtZoom(shown, 1);
        ShowRenderedView();
        StepZoomIn();
        EXPECT_EQ(p.zoomIn, shown + 1);
        EXPECT_FALSE(p.previewDirty);
        ExpectProxyShowsView();
    }
}

// spoil runs between ShowRenderedView and the press, and breaks one condition while the others
// still hold. A lambda without captures converts to this plain function pointer.
struct RefusalCase {
    const char* name;
    void (*spoil)(PreviewState& p);
};

const RefusalCase kRefusals[] = {
    {"the shown image is stale (a change not yet rendered)", [](PreviewState& p) { p.previewDirty = true; }},
    {"the last render was interrupted", [](PreviewState& p) { p.renderInterrupted = true; }},
    {"no spare image", [](PreviewState& p) { p.spareImageOK = false; }},
    {"transparency without its spare", [](PreviewState& p) { p.spareTransparencyOK = false; }},
    {"the shown render was at another zoom", [](PreviewState& p) { p.shownZoomIn = 3; }},
};

TEST_F(ZoomTest, TheFastPathIsRefusedWhenTheShownImageCannotServe) {
    for (const RefusalCase& c : kRefusals) {
        SCOPED_TRACE(c.name);
        // A transparency plane is needed for the spareTransparencyOK row to mean anything.
        SetUpView(1);
        ShowRenderedView();
        c.spoil(previewState);
        StepZoomIn();
        // Only the shortcut is refused: the zoom level still changes.
        EXPECT_EQ(previewState.zoomIn, 2);
        EXPECT_TRUE(previewState.previewDirty) << "the next paint rebuilds the proxy";
        FreePreviewBuffers();
        // Put back by hand so that one case does not spoil the next; previewDirty and shownZoomIn
        // are rewritten by ShowRenderedView.
        previewState.spareImageOK = previewState.spareTransparencyOK = true;
        previewState.renderInterrupted = false;
    }
}

struct DragCase {
    const char* name;
    int32_t zoomIn, zoomOut;
    int32_t dx, dy;            // pointer travel, screen pixels
    int32_t moveX, moveY;      // view travel, image pixels
};

// The view moves by -travel * zoomOut / zoomIn. At 300%, -10 gives 10 / 3 = 3 and 10 gives -3,
// where rounding down would give -4.
const DragCase kDrags[] = {
    {"200%: 10 pixels right move the view 5 left", 2, 1, 10, 0, -5, 0},
    {"50%: 10 pixels right move it 20 left", 1, 2, 10, 0, -20, 0},
    {"100%: one for one, both ways", 1, 1, -7, 12, 7, -12},
    {"300%: the quotient truncates toward zero", 3, 1, -10, 10, 3, -3},
    {"1600%: less than a pixel does not move", 16, 1, 15, -15, 0, 0},
    {"no travel", 2, 1, 0, 0, 0, 0},
};

TEST_F(ZoomTest, ADragMovesTheViewAgainstThePointerByTheZoom) {
    for (const DragCase& c : kDrags) {
        SCOPED_TRACE(c.name);
        SetUpView();
        PlaceAtZoom(c.zoomIn, c.zoomOut);
        PreviewState& p = previewState;
        // Cleared first, so the flag checked below must come from the drag. It is expected even
        // when the pointer has not moved.
        p.previewDirty = false;
        const ImageRect before = p.viewRect;
        const DragStart start = StartDrag(40, 40);
        PlaceDraggedView(start, 40 + c.dx, 40 + c.dy);
        // ImageRect lists top, left, bottom, right. The parentheses keep the macro from splitting
        // its arguments at the commas inside the braces.
        EXPECT_EQ(p.viewRect, (ImageRect{before.top + c.moveY, before.left + c.moveX,
                                          before.bottom + c.moveY, before.right + c.moveX}));
        EXPECT_TRUE(p.dragging);
        EXPECT_TRUE(p.previewDirty);
        FreePreviewBuffers();
    }
}

TEST_F(ZoomTest, ADragPastTheImageEdgesKeepsTheViewSize) {
    SetUpView();
    PlaceAtZoom(2, 1);
    const ImageRect before = previewState.viewRect;
    const DragStart start = StartDrag(50, 50);
    // At 200% this is 2500 image pixels, more than either side of the image. Positive travel
    // pushes the view to the top left corner, negative travel to the bottom right.
    for (int32_t travel : {5000, -5000}) {
        SCOPED_TRACE(travel);
        PlaceDraggedView(start, 50 + travel, 50 + travel);
        const ImageRect& v = previewState.viewRect;
        EXPECT_EQ(v.right - v.left, before.right - before.left);
        EXPECT_EQ(v.bottom - v.top, before.bottom - before.top);
        EXPECT_TRUE(v.left == 0 || v.right == 800);
        EXPECT_TRUE(v.top == 0 || v.bottom == 1000);
        // The proxy must keep matching the view at two pixels per image pixel, even when the edge
        // stops the drag.
        EXPECT_EQ(previewState.proxyWidth, (v.right - v.left) * 2);
    }
}

struct ButtonCase {
    const char* name;
    bool swapped, leftDown, rightDown;
    int watched;  // virtual key
};

// If exactly one button is down, it is the one watched. With both or neither down the choice falls
// to the primary button, which is 2 when swapped and 1 otherwise.
const ButtonCase kButtons[] = {
    {"ordinary buttons: the left one", false, true, false, 1},
    {"swapped: the right-hand one made the press", true, false, true, 2},
    {"swapped, but the press came from the left-hand one", true, true, false, 1},
    {"ordinary, but only the right-hand one is down", false, false, true, 2},
    {"both down: the primary one", true, true, true, 2},
    {"already released: the primary one, so the drag ends", true, false, false, 2},
    {"already released, ordinary buttons", false, false, false, 1},
};

// A plain TEST: DragButton works from its three arguments and needs no preview state.
TEST(DragButtonTest, TheDragFollowsThePhysicalButtonOfThePress) {
    for (const ButtonCase& c : kButtons) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DragButton(c.swapped, c.leftDown, c.rightDown), c.watched);
    }
}

TEST_F(ZoomTest, OnlyTheWholeImageViewHasNothingToPan) {
    SetUpView();
    PlaceAtZoom(1, 11);
    EXPECT_TRUE(WholeImageInView());
    // One level in, the view spans at most 980 of the 1000 rows, so there is still something to
    // pan.
    PlaceAtZoom(1, 10);
    EXPECT_FALSE(WholeImageInView());
    // Imitates an image that fits at 100%. zoomOut then equals maxZoomOut at 200% too, so
    // comparing those two alone would wrongly report the whole image.
    previewState.maxZoomOut = 1;
    PlaceAtZoom(2, 1);
    EXPECT_FALSE(WholeImageInView()) << "a magnified view of a small image can pan";
}

}  // namespace

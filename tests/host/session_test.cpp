// The host's side of a run, against fake modules: the selector sequence, the
// request protocol (rates, planes, strides, masks, pointers and copies, refused
// requests) and the separation of source, preview scratch and result.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "boundary/support.h"
#include "host/session/session.h"
#include "tests/common/pictures.h"
#include "tests/host/fake_module.h"

namespace {

using fake::Module;

// Plane k of pixel (r, c) of a delivered buffer.
uint8_t At(const void* data, int32_t stride, int planes, int r, int c, int k) {
    // Planes are interleaved within a pixel and the stride is in bytes. With stride 153 and 3
    // planes, plane 1 of pixel (1, 2) is at 153 + 6 + 1 = 160.
    return static_cast<const uint8_t*>(data)[r * stride + c * planes + k];
}

// Fills the requested output with `value`, every delivered plane.
void FillOutput(FilterParamBlock& b, uint8_t value) {
    // Both plane numbers are inclusive: 0 to 2 is three planes.
    const int planes = b.outputLastPlane - b.outputFirstPlane + 1;
    // Rows count from the top of outputRect, because outputData points at the rectangle's first
    // pixel. Each row is filled as one stretch of width x planes bytes, which fits only when the
    // delivered pixels hold exactly the requested planes. Moving by outputStride makes it work for
    // a pointer into an image and for a tight copy.
    for (int r = 0; r < b.outputRect.bottom - b.outputRect.top; ++r)
        std::memset(static_cast<uint8_t*>(b.outputData) + r * b.outputStride, value,
                    size_t((b.outputRect.right - b.outputRect.left) * planes));
}

// A module whose Start asks for `rect` (input and output, planes 0 to last) and
// whose first Continue writes `value` into it and then asks for nothing.
void OneTile(Module& m, HostRect rect, int16_t lastPlane, uint8_t value) {
    // The arguments are captured by value because the module calls these steps during Run, long
    // after OneTile has returned.
    m[selectorStart] = [=](FilterParamBlock& b) {
        b.inputRect = b.outputRect = rect;
        b.inputFirstPlane = b.outputFirstPlane = 0;
        b.inputLastPlane = b.outputLastPlane = lastPlane;
        return int16_t(0);
    };
    m[selectorContinue] = [=](FilterParamBlock& b) {
        FillOutput(b, value);
        // Clearing the request is what ends the run of Continue calls; with the rectangles left in
        // place the host would deliver the tile again.
        return fake::RequestNothing(b);
    };
}

// Each case lists the selectors the module must receive. Finish follows once Start has been
// called, even if Start or Continue failed, but not when Parameters or Prepare fails. Whichever
// step fails, its code and selector are reported and the result stays equal to the source.
TEST(SessionRun, StepsInOrderAndFinishAfterAFailedStartOrContinue) {
    struct Case {
        const char* name;
        bool parameters;
        int16_t failing;  // the step that fails (-1: none)
        std::vector<int16_t> calls;
    };
    // The numbers are selectors: 1 Parameters, 2 Prepare, 3 Start, 4 Continue, 5 Finish.
    // Parameters is sent only when the request asks for it.
    const Case cases[] = {
        {"no dialog", false, -1, {2, 3, 4, 5}},
        {"dialog", true, -1, {1, 2, 3, 4, 5}},
        {"Parameters fails", true, 1, {1}},
        {"Prepare fails", false, 2, {2}},
        {"Start fails", false, 3, {2, 3, 5}},
        {"Continue fails", false, 4, {2, 3, 4, 5}},
        {"Finish fails", false, 5, {2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Module m;
        OneTile(m, HostRect{0, 0, 4, 4}, 2, 9);
        if (c.failing >= 0) {
            // A copy of the step, because the slot is overwritten on the next line. The wrapper
            // runs the step first and then fails, so a failing Continue has already written its
            // 9s. The slot may be empty, as for Prepare, hence the check before the call.
            auto previous = m[c.failing];
            m[c.failing] = [previous](FilterParamBlock& b) {
                if (previous) previous(b);
                return int16_t(-108);
            };
        }
        FilterSession session(Module::Entry, PatternImage(4, 4, 3, 0), SessionOptions());
        RunRequest request;
        request.parameters = c.parameters;
        const RunOutcome outcome = session.Run(request);
        EXPECT_EQ(m.calls, c.calls);
        EXPECT_EQ(outcome.Succeeded(), c.failing < 0);
        if (c.failing >= 0) {
            EXPECT_EQ(outcome.result, -108);
            EXPECT_EQ(outcome.selector, c.failing);
            // This matters most for the Continue and Finish cases, where the whole tile had been
            // written before the failure.
            EXPECT_EQ(session.Result().pixels, session.Source().pixels);
        } else {
            EXPECT_EQ(session.Result().PixelAt(3, 3)[0], 9);
        }
    }
}

TEST(SessionRun, ReportsTheFirstFailureNotFinishs) {
    Module m;
    // Both steps fail with different codes, so the outcome shows which one was kept. Finish is
    // still called after the failed Start, and its 7 must not replace -30900.
    m[selectorStart] = [](FilterParamBlock&) { return int16_t(-30900); };
    m[selectorFinish] = [](FilterParamBlock&) { return int16_t(7); };
    FilterSession session(Module::Entry, PatternImage(4, 4, 3, 0), SessionOptions());
    const RunOutcome outcome = session.Run(RunRequest());
    EXPECT_EQ(outcome.result, -30900);
    EXPECT_EQ(outcome.selector, selectorStart);
}

// The block as a module's Prepare sees it.
FilterParamBlock BlockAtPrepare(FilterSession& session, const RunRequest& request) {
    // The session was built earlier with only Module::Entry, yet this later Module receives its
    // calls, so it just has to exist while Run is going on. The block is copied member by member:
    // its numbers stay valid after the run, but its pointers should only be compared with null.
    Module m;
    FilterParamBlock seen{};
    m[selectorPrepare] = [&](FilterParamBlock& b) {
        seen = b;
        return int16_t(0);
    };
    session.Run(request);
    return seen;
}

TEST(SessionRun, FillsTheBlockFromTheImageAndTheOptions) {
    SessionOptions options;
    options.memoryLimit = 12345678;
    // With these additions a pixel has 3 + 1 + 1 + 2 = 7 planes: colour in 0 to 2, transparency in
    // 3, the layer mask in 4 and the inverted masks in 5 and 6.
    options.addLayerMasks = 1;
    options.addInvertedMasks = 2;
    FilterSession session(Module::Entry, PatternImage(30, 40, 3, 1), options);
    // The selection needs one byte per image pixel. Setting it is what makes hasMask true below.
    ASSERT_TRUE(session.SetSelection(std::vector<uint8_t>(30 * 40, 255)));
    RunRequest request;
    // The order is top, left, bottom, right, so top is 5 and right is 30.
    request.filterRect = HostRect{5, 6, 20, 30};
    const FilterParamBlock seen = BlockAtPrepare(session, request);

    EXPECT_EQ(seen.imageRows, 30);
    EXPECT_EQ(seen.imageCols, 40);
    EXPECT_EQ(seen.imagePlanes, 3);  // the colour planes; the extras follow them
    EXPECT_EQ(seen.imageMode, kModeRGB);
    EXPECT_EQ(seen.filterRect.top, 5);
    EXPECT_EQ(seen.filterRect.right, 30);
    EXPECT_EQ(seen.memoryLimit, 12345678);
    EXPECT_EQ(seen.inputColorPlanes, 3);
    EXPECT_EQ(seen.inputTransparencyPlanes, 1);
    EXPECT_EQ(seen.inputLayerMasks, 1);
    EXPECT_EQ(seen.inputInvertedMasks, 2);
    EXPECT_EQ(seen.outputInvertedMasks, 2);
    EXPECT_TRUE(seen.hasMask);
    // With a selection present the host offers to blend through it; a module that weights the
    // effect itself has to clear this flag.
    EXPECT_TRUE(seen.hostBlendsMask);
    EXPECT_EQ(seen.hostCapability, 1);
    EXPECT_EQ(seen.inputRate, kFixedOne);
    EXPECT_EQ(seen.maskRate, kFixedOne);
    EXPECT_NE(seen.propertyServices, nullptr);
    EXPECT_NE(seen.auxServices, nullptr);
    EXPECT_NE(seen.scripting, nullptr);
    EXPECT_NE(seen.advanceStateProc, nullptr);
    EXPECT_NE(seen.abortProc, nullptr);
    EXPECT_NE(seen.progressProc, nullptr);
    ASSERT_NE(seen.platformData, nullptr);
    // The added planes: layer masks fully shown (255), inverted masks fully shown (0).
    const uint8_t* pixel = session.Source().PixelAt(2, 2);
    EXPECT_EQ(pixel[4], 255);
    EXPECT_EQ(pixel[5], 0);
    EXPECT_EQ(pixel[6], 0);
}

TEST(SessionRun, OptionsTakeServicesAway) {
    SessionOptions options;
    // Each of the four switches must leave a null pointer in the block, which is how a module
    // finds out that a service is missing.
    options.scripting = options.propertyServices = options.auxServices = options.advanceState = false;
    options.hostCapability = 0;
    options.hostHandlesExtras = true;
    FilterSession session(Module::Entry, PatternImage(3, 3, 1, 0), options);
    const FilterParamBlock seen = BlockAtPrepare(session, RunRequest());
    EXPECT_EQ(seen.scripting, nullptr);
    EXPECT_EQ(seen.propertyServices, nullptr);
    EXPECT_EQ(seen.auxServices, nullptr);
    EXPECT_EQ(seen.advanceStateProc, nullptr);
    EXPECT_EQ(seen.displayProc, nullptr);
    EXPECT_EQ(seen.hostCapability, 0);
    EXPECT_TRUE(seen.hostHandlesExtras);
    // No selection was set on this session, so there is no mask to offer.
    EXPECT_FALSE(seen.hasMask);
    EXPECT_EQ(seen.imageMode, kModeGray);
}

// --- The request protocol --------------------------------------------------------

TEST(Requests, RateFourDeliversEveryFourthPixelInSampledCoordinates) {
    // A filter rectangle (0, 0, 101, 203) sampled at 4.0 is (0, 0, 26, 51).
    Module m;
    // Set at the end of Continue. Without it, a run that never reached Continue would pass,
    // because the expectations there would simply not be evaluated.
    bool checked = false;
    m[selectorStart] = [](FilterParamBlock& b) {
        // Sampled sizes round up: rows 0, 4, ..., 100 are 26 rows and columns 0, 4, ..., 200 are
        // 51 columns.
        fake::Request(b.inputRect, 0, 0, 26, 51);
        fake::Request(b.outputRect, 0, 0, 26, 51);
        b.inputFirstPlane = b.outputFirstPlane = 0;
        b.inputLastPlane = b.outputLastPlane = 2;
        // Only the input rate is set, and the output is delivered at the same rate, as the checks
        // in Continue show.
        b.inputRate = 4 * kFixedOne;
        return int16_t(0);
    };
    m[selectorContinue] = [&](FilterParamBlock& b) {
        // Sampled pixels are delivered as a tight copy, so a row is 51 x 3 = 153 bytes, not the
        // image's 203 x 3.
        EXPECT_EQ(b.inputStride, 51 * 3);
        EXPECT_EQ(b.outputStride, 51 * 3);
        int wrong = 0;
        for (int r = 0; r < 26; ++r)
            for (int c = 0; c < 51; ++c)
                for (int k = 0; k < 3; ++k) {
                    // Sampled pixel (25, 50) must hold the bytes of image pixel (100, 200).
                    // Counting mismatches gives one failure in place of thousands.
                    wrong += At(b.inputData, b.inputStride, 3, r, c, k) != PatternByte(4 * r, 4 * c, k);
                    wrong += At(b.outputData, b.outputStride, 3, r, c, k) != PatternByte(4 * r, 4 * c, k);
                }
        EXPECT_EQ(wrong, 0);
        // One row more than the sampled image has is refused, through advanceStateProc.
        b.inputRect.bottom = 27;
        // The refusal goes to the module as a return code and does not end the run, which still
        // succeeds. The host keeps its message in refusedPreviewRequest.
        EXPECT_EQ(b.advanceStateProc(), -1);
        checked = true;
        return fake::RequestNothing(b);
    };
    FilterSession session(Module::Entry, PatternImage(101, 203, 3, 0), SessionOptions());
    const RunOutcome outcome = session.Run(RunRequest());
    EXPECT_TRUE(checked);
    EXPECT_TRUE(outcome.Succeeded());
    EXPECT_NE(outcome.refusedPreviewRequest.find("26 x 51"), std::string::npos)
        << outcome.refusedPreviewRequest;
    // The output at rate 4 was written back to the sampled pixels only, unchanged.
    EXPECT_EQ(session.Result().pixels, session.Source().pixels);
}

// The host can hand out a pointer into its image only if the request takes every plane at rate 1.
// A subset of planes or a higher rate needs a packed copy. The module sees the difference only in
// the stride and the pixel step.
TEST(Requests, PointersWhereTheLayoutAllowsCopiesOtherwise) {
    struct Case {
        const char* name;
        int16_t colour, alpha, layerMasks;
        int16_t first, last;
        int32_t rate;
        bool pointer;
    };
    // The mask case has 1 + 1 + 1 = 3 planes, so planes 0 to 2 are the whole pixel. In RGBA the
    // same range leaves out plane 3 and forces a copy.
    const Case cases[] = {
        {"all planes of RGB", 3, 0, 0, 0, 2, 1, true},
        {"all planes of RGBA", 3, 1, 0, 0, 3, 1, true},
        {"all planes with a layer mask", 1, 1, 1, 0, 2, 1, true},
        {"colour of RGBA", 3, 1, 0, 0, 2, 1, false},
        {"one middle plane", 3, 0, 0, 1, 1, 1, false},
        {"all planes at rate 2", 3, 0, 0, 0, 2, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 6 rows by 7 columns, away from the image's edges. At rate 2 it reaches row 8 x 2 = 16
        // and column 11 x 2 = 22, still within 40 x 50.
        const HostRect rect{3, 5, 9, 12};
        Module m;
        const int planes = c.last - c.first + 1;
        m[selectorStart] = [&](FilterParamBlock& b) {
            b.inputRect = b.outputRect = rect;
            b.inputFirstPlane = b.outputFirstPlane = c.first;
            b.inputLastPlane = b.outputLastPlane = c.last;
            b.inputRate = c.rate * kFixedOne;
            return int16_t(0);
        };
        // Continue needs the session for its source image, but the session is created further
        // down. The pointer is set before Run, so it is valid by the time Continue is called.
        FilterSession* current = nullptr;
        m[selectorContinue] = [&](FilterParamBlock& b) {
            const HostImage& source = current->Source();
            const int32_t imageStride = source.cols * source.Planes();
            const int32_t width = rect.right - rect.left;
            if (c.pointer) {
                // Only the input is compared by address: the output must not point into the
                // source, so its stride and bytes are checked instead.
                EXPECT_EQ(b.inputData, source.PixelAt(rect.top, rect.left));
                EXPECT_EQ(b.inputStride, imageStride);
                EXPECT_EQ(b.outputStride, imageStride);
            } else {
                // A copy holds just the requested planes, so its stride is the width times their
                // number: for one plane, 7 bytes.
                EXPECT_EQ(b.inputStride, width * planes);
                EXPECT_EQ(b.outputStride, width * planes);
            }
            int wrong = 0;
            for (int r = 0; r < rect.bottom - rect.top; ++r)
                for (int col = 0; col < width; ++col)
                    for (int k = 0; k < planes; ++k) {
                        const int step = c.pointer ? source.Planes() : planes;
                        // The rectangle is in sampled coordinates, so its offset is multiplied by
                        // the rate too: row 3 at rate 2 is image row 6. Plane k of a copy is plane
                        // first + k of the image.
                        const uint8_t want =
                            PatternByte((rect.top + r) * c.rate, (rect.left + col) * c.rate, c.first + k);
                        wrong += At(b.inputData, b.inputStride, step, r, col, k) != want;
                        wrong += At(b.outputData, b.outputStride, step, r, col, k) != want;
                    }
            EXPECT_EQ(wrong, 0);
            return fake::RequestNothing(b);
        };
        FilterSession session(Module::Entry, PatternImage(40, 50, c.colour, c.alpha, c.layerMasks),
                              SessionOptions());
        current = &session;
        EXPECT_TRUE(session.Run(RunRequest()).Succeeded());
        // Prepare, Start, one Continue and Finish: clearing the request stopped the sequence after
        // the first tile.
        EXPECT_EQ(m.calls.size(), 4u);
    }
}

TEST(Requests, CopiedOutputIsCommittedToItsOwnPlanesOnly) {
    Module m;
    m[selectorStart] = [](FilterParamBlock& b) {
        fake::Request(b.inputRect, 0, 0, 4, 4);
        // Input and output differ on purpose, in rectangle and in planes: the output is the middle
        // 2 x 2 pixels and planes 1 and 2 only.
        fake::Request(b.outputRect, 1, 1, 3, 3);
        b.inputLastPlane = 3;
        b.outputFirstPlane = 1;
        b.outputLastPlane = 2;
        return int16_t(0);
    };
    m[selectorContinue] = [](FilterParamBlock& b) {
        // The delivered copy has two planes a pixel, so this fills 2 x 2 x 2 = 8 bytes, and they
        // have to be spread back into four-plane pixels.
        FillOutput(b, 0xAB);
        return fake::RequestNothing(b);
    };
    FilterSession session(Module::Entry, PatternImage(4, 4, 3, 1), SessionOptions());
    ASSERT_TRUE(session.Run(RunRequest()).Succeeded());
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            for (int k = 0; k < 4; ++k) {
                // Writing back whole pixels would damage planes 0 and 3, and writing a whole row
                // would damage columns 0 and 3.
                const bool written = r >= 1 && r < 3 && c >= 1 && c < 3 && (k == 1 || k == 2);
                EXPECT_EQ(session.Result().PixelAt(r, c)[k], written ? 0xAB : PatternByte(r, c, k))
                    << r << "," << c << "," << k;
            }
}

TEST(Requests, MaskAtItsOwnRate) {
    struct Case {
        const char* name;
        int32_t rate;
        HostRect rect;
        bool pointer;
    };
    // At rate 3 the 12 x 18 selection becomes 4 x 6, so the second rectangle takes every sampled
    // row and columns 1 to 5.
    const Case cases[] = {
        {"rate 1, a pointer into the selection", 1, {2, 3, 10, 17}, true},
        {"rate 3, a sampled copy", 3, {0, 1, 4, 6}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Module m;
        std::vector<uint8_t> selection(12 * 18);
        // The 216 values are all different modulo 256, since 5 is odd, so a byte read from a wrong
        // place cannot match by chance.
        for (size_t i = 0; i < selection.size(); ++i) selection[i] = uint8_t(i * 5);
        m[selectorStart] = [&](FilterParamBlock& b) {
            b.maskRect = c.rect;
            b.maskRate = c.rate * kFixedOne;
            return int16_t(0);
        };
        m[selectorContinue] = [&](FilterParamBlock& b) {
            const int width = c.rect.right - c.rect.left;
            // A pointer into the selection keeps its row length of 18; the sampled copy is as wide
            // as the rectangle, 5 bytes.
            EXPECT_EQ(b.maskStride, c.pointer ? 18 : width);
            for (int r = 0; r < c.rect.bottom - c.rect.top; ++r)
                for (int col = 0; col < width; ++col)
                    EXPECT_EQ(static_cast<uint8_t*>(b.maskData)[r * b.maskStride + col],
                              selection[size_t((c.rect.top + r) * c.rate * 18 + (c.rect.left + col) * c.rate)]);
            EXPECT_EQ(b.inputData, nullptr);  // nothing else was asked for
            return fake::RequestNothing(b);
        };
        FilterSession session(Module::Entry, PatternImage(12, 18, 1, 0), SessionOptions());
        ASSERT_TRUE(session.SetSelection(selection));
        EXPECT_TRUE(session.Run(RunRequest()).Succeeded());
        EXPECT_EQ(m.calls.size(), 4u);
    }
}

TEST(Requests, SelectionOfAnotherSizeIsRefused) {
    Module m;
    FilterSession session(Module::Entry, PatternImage(4, 5, 1, 0), SessionOptions());
    // A 4 x 5 image needs 20 bytes, one for each pixel; 19 are refused, and the refusal does not
    // prevent a correct selection afterwards.
    EXPECT_FALSE(session.SetSelection(std::vector<uint8_t>(19)));
    EXPECT_TRUE(session.SetSelection(std::vector<uint8_t>(20)));
}

// A request that the host must turn down for a 10 x 8 RGB image, used both as Start's request and
// as a preview request.
struct BadRequest {
    const char* name;
    HostRect input;
    int16_t first, last;
    Fixed rate;
    HostRect mask;
    const char* reason;  // a part of the host's message
};

// Each row breaks one rule and keeps the others. At rate 2 the image is 5 x 4, so bottom 6 is too
// far although it would fit the full image. Rates of one half and 1.5 are refused, while whole
// rates such as 2 and 4 are served in other tests. An empty mask rectangle asks for no mask.
const BadRequest kBadRequests[] = {
    {"below the image", {0, 0, 11, 8}, 0, 2, kFixedOne, {}, "outside"},
    {"right of the image", {0, 1, 10, 9}, 0, 2, kFixedOne, {}, "outside"},
    {"negative top", {-1, 0, 5, 5}, 0, 2, kFixedOne, {}, "outside"},
    {"beyond the sampled image", {0, 0, 6, 4}, 0, 2, 2 * kFixedOne, {}, "sampled at rate 2"},
    {"a plane beyond the pixel", {0, 0, 2, 2}, 0, 3, kFixedOne, {}, "planes 0 to 3"},
    {"a negative plane", {0, 0, 2, 2}, -1, 1, kFixedOne, {}, "planes -1 to 1"},
    {"an empty plane range", {0, 0, 2, 2}, 2, 1, kFixedOne, {}, "planes 2 to 1"},
    {"rate one half", {0, 0, 2, 2}, 0, 2, kFixedOne / 2, {}, "rate"},
    {"rate 1.5", {0, 0, 2, 2}, 0, 2, kFixedOne * 3 / 2, {}, "rate"},
    {"mask outside", {0, 0, 2, 2}, 0, 2, kFixedOne, {0, 0, 11, 8}, "mask rectangle"},
};

// Input and output receive the same values, so the reason in the host's message does not depend on
// which of them is checked first.
void Ask(FilterParamBlock& b, const BadRequest& c) {
    b.inputRect = b.outputRect = c.input;
    b.inputFirstPlane = b.outputFirstPlane = c.first;
    b.inputLastPlane = b.outputLastPlane = c.last;
    b.inputRate = c.rate;
    b.maskRect = c.mask;
}

TEST(Requests, OutsideTheImageEndsTheRunBeforeContinue) {
    for (const BadRequest& c : kBadRequests) {
        SCOPED_TRACE(c.name);
        Module m;
        m[selectorStart] = [&](FilterParamBlock& b) {
            Ask(b, c);
            return int16_t(0);
        };
        FilterSession session(Module::Entry, PatternImage(10, 8, 3, 0), SessionOptions());
        // The mask case needs a selection to ask from; 80 bytes fit the 10 x 8 image.
        ASSERT_TRUE(session.SetSelection(std::vector<uint8_t>(80, 255)));
        const RunOutcome outcome = session.Run(RunRequest());
        EXPECT_FALSE(outcome.Succeeded());
        EXPECT_NE(outcome.hostError.find(c.reason), std::string::npos) << outcome.hostError;
        // No Continue; Finish still releases what Start set up.
        EXPECT_EQ(m.calls, (std::vector<int16_t>{2, 3, 5}));
        EXPECT_EQ(session.Result().pixels, session.Source().pixels);
    }
}

// The same requests as in the previous test, made from inside Continue. The module gets -1 and
// carries on, so the run succeeds, and the reason goes to refusedPreviewRequest, not to hostError.
TEST(Requests, OutsideTheImageIsRefusedByAdvanceState) {
    for (const BadRequest& c : kBadRequests) {
        SCOPED_TRACE(c.name);
        Module m;
        int16_t answer = 0;
        m[selectorContinue] = [&](FilterParamBlock& b) {
            Ask(b, c);
            answer = b.advanceStateProc();
            // The bad request has to be cleared before returning, or the host would take it as the
            // request for the next tile and end the run.
            return fake::RequestNothing(b);
        };
        // A valid request of one pixel, so that the host gets as far as calling Continue.
        m[selectorStart] = [](FilterParamBlock& b) {
            fake::Request(b.inputRect, 0, 0, 1, 1);
            return int16_t(0);
        };
        FilterSession session(Module::Entry, PatternImage(10, 8, 3, 0), SessionOptions());
        ASSERT_TRUE(session.SetSelection(std::vector<uint8_t>(80, 255)));
        const RunOutcome outcome = session.Run(RunRequest());
        EXPECT_EQ(answer, -1);
        EXPECT_TRUE(outcome.Succeeded());
        EXPECT_NE(outcome.refusedPreviewRequest.find(c.reason), std::string::npos)
            << outcome.refusedPreviewRequest;
    }
}

// The options make the host answer a chosen code from the given call on, counted from 1; 0 leaves
// the answers alone. A stop request makes the answer -128.
TEST(Requests, AdvanceStateAnswersAsThePoorerHostIsSetOrTheUserStops) {
    struct Case {
        const char* name;
        int16_t answer;
        int32_t from;
        bool stop;
        std::vector<int16_t> answers;  // of four calls in one run
    };
    const Case cases[] = {
        {"delivers every time", 0, 0, false, {0, 0, 0, 0}},
        {"memory full from the first call", -108, 1, false, {-108, -108, -108, -108}},
        {"a failure from the third call", -1, 3, false, {0, 0, -1, -1}},
        {"the user asked to stop", 0, 0, true, {-128, -128, -128, -128}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Module m;
        std::vector<int16_t> answers;
        m[selectorStart] = [](FilterParamBlock& b) {
            fake::Request(b.inputRect, 0, 0, 2, 2);
            return int16_t(0);
        };
        m[selectorContinue] = [&](FilterParamBlock& b) {
            if (c.stop) RequestHostStop();  // Ctrl+C while the dialog is open
            // All four calls repeat Start's request, so only the options and the stop request can
            // change the answers.
            for (int k = 0; k < 4; ++k) answers.push_back(b.advanceStateProc());
            return fake::RequestNothing(b);
        };
        SessionOptions options;
        options.advanceStateAnswer = c.answer;
        options.advanceStateAnswerFrom = c.from;
        FilterSession session(Module::Entry, PatternImage(4, 4, 3, 0), options);
        session.Run(RunRequest());
        // The stop request outlives the run. It is cleared so that the second run can reach
        // Continue, where the stop case raises it again.
        ClearHostStop();
        EXPECT_EQ(answers, c.answers);
        // The calls count again from the next run.
        answers.clear();
        session.Run(RunRequest());
        ClearHostStop();
        ASSERT_EQ(answers.size(), 4u);
        // If the count carried over, the first call here would be the fifth and the third case
        // would answer -1. It answers 0, since its failure starts at the third call of a run.
        EXPECT_EQ(answers[0], c.stop ? -128 : c.from == 1 ? c.answer : 0);
    }
}

TEST(Requests, EmptyRequestsDeliverNothingAndNeedNoValidPlanes) {
    Module m;
    m[selectorStart] = [](FilterParamBlock& b) {
        fake::Request(b.inputRect, 0, 0, 2, 2);
        // Top equals bottom, so nothing is asked for. Row 5 of a 4-row image and planes 9 to 3
        // would be refused in a request that was not empty.
        fake::Request(b.outputRect, 5, 0, 5, 2);  // empty: no output rows
        b.outputFirstPlane = 9;
        b.outputLastPlane = 3;
        b.inputLastPlane = 2;
        return int16_t(0);
    };
    m[selectorContinue] = [](FilterParamBlock& b) {
        EXPECT_NE(b.inputData, nullptr);
        // The empty output does not hold back the input, and the module learns of it through a
        // null pointer.
        EXPECT_EQ(b.outputData, nullptr);
        return fake::RequestNothing(b);
    };
    FilterSession session(Module::Entry, PatternImage(4, 4, 3, 0), SessionOptions());
    EXPECT_TRUE(session.Run(RunRequest()).Succeeded());
    EXPECT_EQ(m.calls, (std::vector<int16_t>{2, 3, 4, 5}));
}

// --- Source, scratch and result ----------------------------------------------------

TEST(Separation, DialogPhaseWritesNeverReachTheResult) {
    // The first Continue plays the part of a dialog with two previews, the second that of the
    // final run. The previews write 0xEE over the whole image, so one of those bytes in the result
    // would show that scratch had leaked into it.
    Module m;
    const HostRect tile{2, 2, 6, 6};
    int continues = 0;
    m[selectorStart] = [&](FilterParamBlock& b) {
        b.inputRect = b.outputRect = tile;
        b.inputLastPlane = b.outputLastPlane = 2;
        return int16_t(0);
    };
    m[selectorContinue] = [&](FilterParamBlock& b) {
        if (++continues == 1) {
            // The dialog: its preview writes scratch at rate 1 (over a larger area
            // than the final run writes) and at rate 2, then OK asks for the tile again.
            fake::Request(b.inputRect, 0, 0, 8, 8);
            // The preview asks for all 8 x 8 pixels. Those outside the tile are not overwritten
            // later, so a leak there would stay visible.
            b.outputRect = b.inputRect;
            // advanceStateProc replaces the output pointer and stride, so it has to come before
            // FillOutput, which uses both.
            EXPECT_EQ(b.advanceStateProc(), 0);
            FillOutput(b, 0xEE);
            // At rate 2 the 8 x 8 image is 4 x 4, so this again covers all of it.
            fake::Request(b.outputRect, 0, 0, 4, 4);
            b.inputRect = b.outputRect;
            b.inputRate = 2 * kFixedOne;
            EXPECT_EQ(b.advanceStateProc(), 0);
            FillOutput(b, 0xEE);
            // The rate has to go back to 1 along with the rectangle: the tile {2, 2, 6, 6} does
            // not fit the 4 x 4 sampled image.
            b.inputRate = kFixedOne;
            b.inputRect = b.outputRect = tile;
            // Returning 0 with a request in place brings a second Continue, whose output is the
            // real one.
            return int16_t(0);
        }
        FillOutput(b, 0x11);
        return fake::RequestNothing(b);
    };
    FilterSession session(Module::Entry, PatternImage(8, 8, 3, 0), SessionOptions());
    RunRequest request;
    request.parameters = true;
    ASSERT_TRUE(session.Run(request).Succeeded());
    // Only the module's own calls are counted, not the two tiles the host delivered between steps.
    EXPECT_EQ(session.AdvanceStateCalls(), 2);
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) {
            const bool inTile = r >= 2 && r < 6 && c >= 2 && c < 6;
            // Outside the tile the source's bytes must remain, even though both previews wrote
            // there.
            EXPECT_EQ(session.Result().PixelAt(r, c)[1], inTile ? 0x11 : PatternByte(r, c, 1)) << r << "," << c;
        }
}

TEST(Separation, InputComesFromTheSourceOutputHoldsTheCurrentResult) {
    Module m;
    // Both are captured by reference: `run` is advanced by the loop at the end of the test, and
    // `continues` starts again in each Start.
    int run = 0, continues = 0;
    m[selectorStart] = [&](FilterParamBlock& b) {
        continues = 0;
        fake::Request(b.inputRect, 0, 0, 4, 4);
        fake::Request(b.outputRect, 0, 0, 4, 4);
        b.inputLastPlane = b.outputLastPlane = 0;
        return int16_t(0);
    };
    // Each run's result: the third run's output reuses the storage of the first's.
    const uint8_t results[] = {0x33, 0x44, 0x55};
    m[selectorContinue] = [&](FilterParamBlock& b) -> int16_t {
        // The output before anything is written: the source's byte in the first run, then what the
        // previous run left, so 0x33 in the second and 0x44 in the third.
        const uint8_t current = run == 0 ? PatternByte(1, 1, 0) : results[run - 1];
        // The input stays the source in every run, so repeated runs filter the original picture
        // and do not build on each other.
        EXPECT_EQ(At(b.inputData, b.inputStride, 1, 1, 1, 0), PatternByte(1, 1, 0));
        EXPECT_EQ(At(b.outputData, b.outputStride, 1, 1, 1, 0), current);
        if (++continues == 1) {
            // The preview's copies hold the same current pixels, at any rate.
            EXPECT_EQ(b.advanceStateProc(), 0);
            EXPECT_EQ(At(b.outputData, b.outputStride, 1, 1, 1, 0), current);
            // Marks the scratch. The next delivery must show the current result again and not this
            // 0x77.
            FillOutput(b, 0x77);
            b.inputRate = 2 * kFixedOne;
            // The 4 x 4 image sampled at rate 2 has 2 x 2 pixels, the first of them being image
            // pixel (0, 0).
            b.inputRect = b.outputRect = HostRect{0, 0, 2, 2};
            EXPECT_EQ(b.advanceStateProc(), 0);
            EXPECT_EQ(At(b.outputData, b.outputStride, 1, 0, 0, 0), run == 0 ? PatternByte(0, 0, 0) : results[run - 1]);
            FillOutput(b, 0x77);
            b.inputRate = kFixedOne;
            // Asks for the full tile again, so the next Continue is delivered the final output in
            // place of preview scratch.
            b.inputRect = b.outputRect = HostRect{0, 0, 4, 4};
            return 0;
        }
        FillOutput(b, results[run]);
        return fake::RequestNothing(b);
    };
    FilterSession session(Module::Entry, PatternImage(4, 4, 1, 0), SessionOptions());
    // The lambdas read `run`, so the loop uses the outer variable and does not declare its own.
    for (run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        ASSERT_TRUE(session.Run(RunRequest()).Succeeded());
        EXPECT_EQ(session.Result().PixelAt(3, 3)[0], results[run]);
    }
    // Three runs have replaced the result and none has touched the source.
    EXPECT_EQ(session.Source().PixelAt(3, 3)[0], PatternByte(3, 3, 0));
}

// Runs without the dialog have their output image copied while the module
// starts, on the copy's threads when the image is large: whatever happens to the
// run, the first tile sees the whole current result, and nothing writes the copy
// after the run.
TEST(Separation, TheOutputCopiedWhileTheModuleStartsIsWholeAtTheFirstTile) {
    // Above two of the copy's slices, so that its threads take part.
    const int32_t rows = 1400, cols = 2048;
    // The cases share one session and run in order: each expects the output to hold what the
    // earlier ones left behind.
    struct Case {
        const char* name;
        bool startFails;
        bool newSource;  // the source is replaced before the run, as a batch does
        uint8_t fill;    // what the run writes
    };
    // The fills 0x21, 0x42, 0x63, 0x84 and 0xA5 differ, so a result from the wrong run is
    // recognised. After the failed Start the result must still be 0x42, not 0x63.
    const Case cases[] = {
        {"first run: a copy of the source", false, false, 0x21},
        {"second run: of the result, in the storage kept", false, false, 0x42},
        {"Start fails with the copy under way", true, false, 0x63},
        {"after the failure: still the result", false, false, 0x84},
        {"a new source", false, true, 0xA5},
    };
    Module m;
    bool startFails = false;
    const HostImage* expected = nullptr;
    bool sawWhole = false;
    m[selectorStart] = [&](FilterParamBlock& b) {
        // The whole filter rectangle is asked for as a single tile, so one Continue sees every
        // byte of the copied output.
        b.inputRect = b.outputRect = b.filterRect;
        b.inputLastPlane = b.outputLastPlane = 2;
        return int16_t(startFails ? -108 : 0);
    };
    uint8_t fill = 0;
    m[selectorContinue] = [&](FilterParamBlock& b) {
        // Set to true only here, so it stays false if Continue is not reached. The loop ends at
        // the first row that differs.
        sawWhole = true;
        for (int32_t r = 0; r < rows && sawWhole; ++r)
            sawWhole = std::memcmp(static_cast<const uint8_t*>(b.outputData) + r * b.outputStride,
                                   expected->PixelAt(r, 0), size_t(cols) * 3) == 0;
        // Written after the comparison, since it overwrites the bytes that were just checked.
        FillOutput(b, fill);
        return fake::RequestNothing(b);
    };
    FilterSession session(Module::Entry, PatternImage(rows, cols, 3, 0), SessionOptions());
    // The test's own record of what the result should be, kept apart from the session's storage.
    HostImage current = session.Source();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.newSource) {
            HostImage source = PatternImage(rows, cols, 3, 0);
            // Inverting every byte makes the new source differ from the old one everywhere, so any
            // part left over from the old picture is noticed.
            for (uint8_t& byte : source.pixels) byte = uint8_t(~byte);
            // Copied before the move below, which hands the source's pixels to the session.
            current = source;
            session.ReplaceSource(std::move(source));
        }
        startFails = c.startFails;
        fill = c.fill;
        // Continue compares with `current` as it is before this run; it is brought up to date only
        // after Run has returned.
        expected = &current;
        sawWhole = false;
        const RunOutcome outcome = session.Run(RunRequest());
        EXPECT_EQ(outcome.Succeeded(), !c.startFails);
        EXPECT_EQ(sawWhole, !c.startFails);
        // A successful run covers the whole image with one value; a failed one leaves the
        // expectation as it was.
        if (!c.startFails) std::fill(current.pixels.begin(), current.pixels.end(), c.fill);
        EXPECT_TRUE(session.Result().pixels == current.pixels);
    }
}

// Each case ends the run after at least one tile has been written, at a different point: from
// Continue, from Finish with both tiles written, and through a stop request between tiles. The
// written tiles must be dropped in all three.
TEST(Separation, AFailedOrStoppedRunLeavesTheResultUntouched) {
    struct Case {
        const char* name;
        int16_t continueResult, finishResult;
        bool stopBeforeSecondTile;
    };
    // The first number is what the first Continue returns and the second what Finish returns. The
    // last case has 0 for both, so only the stop request can end it.
    const Case cases[] = {
        {"Continue stops", 1, 0, false},
        {"Finish fails", 0, -108, false},
        {"the user stops between tiles", 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearHostStop();
        Module m;
        int tiles = 0;
        m[selectorStart] = [](FilterParamBlock& b) {
            fake::Request(b.inputRect, 0, 0, 4, 4);
            // The output is the upper two rows only, which leaves the lower two for a second tile.
            fake::Request(b.outputRect, 0, 0, 2, 4);
            b.inputLastPlane = b.outputLastPlane = 2;
            return int16_t(0);
        };
        m[selectorContinue] = [&](FilterParamBlock& b) {
            // Writes before the failure, so that there is output to throw away.
            FillOutput(b, 0x5A);
            if (++tiles == 1) {
                b.outputRect = HostRect{2, 0, 4, 4};
                // Raised while Continue still returns 0, so the host itself has to notice it
                // before it goes on to the next tile.
                if (c.stopBeforeSecondTile) RequestHostStop();
                return c.continueResult;
            }
            return fake::RequestNothing(b);
        };
        m[selectorFinish] = [&](FilterParamBlock&) { return c.finishResult; };
        FilterSession session(Module::Entry, PatternImage(4, 4, 3, 0), SessionOptions());
        const RunOutcome outcome = session.Run(RunRequest());
        EXPECT_FALSE(outcome.Succeeded());
        // Only the stop request counts as the user's doing; a non-zero code from the module alone
        // does not set the flag.
        EXPECT_EQ(outcome.stoppedByUser, c.stopBeforeSecondTile);
        // Finish comes last in every case, so a module can release what it set up in Start.
        EXPECT_EQ(m.calls.back(), selectorFinish);
        EXPECT_EQ(session.Result().pixels, session.Source().pixels);
        // Cleared again here, because a request left standing would stop runs in later tests.
        ClearHostStop();
    }
}

TEST(Separation, TheHostBlendsThroughTheSelectionWhenTheModuleLeavesItToIt) {
    for (bool moduleBlends : {false, true}) {
        SCOPED_TRACE(moduleBlends ? "the module weights the effect" : "the host blends");
        Module m;
        OneTile(m, HostRect{0, 0, 1, 4}, 0, 200);
        // Start is wrapped, not replaced: the copy still makes OneTile's request after the flag
        // has been changed.
        auto start = m[selectorStart];
        m[selectorStart] = [&, start](FilterParamBlock& b) {
            // Clearing the flag in Start tells the host to take the output as it is, so the 200s
            // arrive unblended even where nothing is selected.
            if (moduleBlends) b.hostBlendsMask = false;
            return start(b);
        };
        HostImage image = MakeImage(1, 4, 1, 0, 100);
        FilterSession session(Module::Entry, image, SessionOptions());
        ASSERT_TRUE(session.SetSelection({0, 128, 255, 1}));
        ASSERT_TRUE(session.Run(RunRequest()).Succeeded());
        // The source is 100 and the output 200. Selection 0 keeps 100, 255 takes 200 and 128 lies
        // halfway at 150. For selection 1 the exact blend is about 100.4; the expected 101 fits a
        // blend that rounds each product by itself, 200 x 1 / 255 to 1 and 100 x 254 / 255 to 100.
        const PixelBytes want = moduleBlends ? PixelBytes{200, 200, 200, 200}
                                             : PixelBytes{100, 150, 200, 101};
        EXPECT_EQ(session.Result().pixels, want);
    }
}

// --- Callbacks ------------------------------------------------------------------------

TEST(Callbacks, AbortFollowsTheStopRequest) {
    // A request left over from elsewhere would make the first answer 1.
    ClearHostStop();
    Module m;
    std::vector<uint8_t> answers;
    m[selectorPrepare] = [&](FilterParamBlock& b) {
        answers.push_back(b.abortProc());
        // Raised between two calls in the same step, so the answers 0 and 1 show that abortProc
        // looks at the request each time it is called.
        RequestHostStop();
        answers.push_back(b.abortProc());
        return int16_t(0);
    };
    FilterSession session(Module::Entry, PatternImage(2, 2, 1, 0), SessionOptions());
    const RunOutcome outcome = session.Run(RunRequest());
    ClearHostStop();
    EXPECT_EQ(answers, (std::vector<uint8_t>{0, 1}));
    // Prepare itself returned 0, so the host noticed the stop without a failure code from the
    // module.
    EXPECT_TRUE(outcome.stoppedByUser);
}

// The sink captures nothing, so it leaves its numbers here for the test to read.
int32_t progressDone = 0, progressTotal = 0;

TEST(Callbacks, ProgressReachesTheSink) {
    Module m;
    m[selectorPrepare] = [](FilterParamBlock& b) {
        // Two different numbers, so that exchanging done and total on the way would be noticed.
        b.progressProc(12, 40);
        return int16_t(0);
    };
    SessionOptions options;
    options.progress = [](int32_t done, int32_t total) {
        progressDone = done;
        progressTotal = total;
    };
    FilterSession session(Module::Entry, PatternImage(2, 2, 1, 0), options);
    session.Run(RunRequest());
    EXPECT_EQ(progressDone, 12);
    EXPECT_EQ(progressTotal, 40);
}

// The interpolation is delivered through the caller's cell, and the values set for the watch
// property are kept in order. Keys the host does not know must give a non-zero code and leave both
// the cell and the list alone.
TEST(Callbacks, PropertiesAnswerInterpolationAndRecordWatch) {
    struct Case {
        const char* name;
        bool answer;
        int32_t interpolation;
        int32_t expected;  // the cell after the call (it starts at -7)
    };
    // The last case has the host write nothing, so the cell keeps its starting -7: a module cannot
    // rely on its cell having been filled.
    const Case cases[] = {
        {"default bicubic", true, 3, 3},
        {"nearest", true, 1, 1},
        {"a host that writes nothing", false, 3, -7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Module m;
        // No interpolation used here is negative, so -7 means that the cell was not written.
        int32_t cell = -7, other = -7;
        int16_t unknownGet = 0, unknownSet = 0;
        m[selectorStart] = [&](FilterParamBlock& b) {
            b.propertyServices->getProperty(kHostSignature, kPropInterpolation, 0, &cell, nullptr);
            unknownGet = b.propertyServices->getProperty(kHostSignature, FourCC("abcd"), 0, &other, nullptr);
            // Set to 1 and then back to 0; the list below must show both, in this order and
            // without the value from the unknown key.
            b.propertyServices->setProperty(kHostSignature, kPropWatchSuspension, 0, 1, nullptr);
            b.propertyServices->setProperty(kHostSignature, kPropWatchSuspension, 0, 0, nullptr);
            unknownSet = b.propertyServices->setProperty(kHostSignature, FourCC("abcd"), 0, 1, nullptr);
            return int16_t(0);
        };
        SessionOptions options;
        options.answerInterpolation = c.answer;
        options.interpolation = c.interpolation;
        FilterSession session(Module::Entry, PatternImage(2, 2, 1, 0), options);
        session.Run(RunRequest());
        EXPECT_EQ(cell, c.expected);
        EXPECT_EQ(other, -7);
        EXPECT_NE(unknownGet, 0);
        EXPECT_NE(unknownSet, 0);
        EXPECT_EQ(session.WatchValues(), (std::vector<int32_t>{1, 0}));
    }
}

TEST(Callbacks, AdvanceStateOutsideARunFails) {
    Module m;
    // Kept past the end of the run and of the session. The callback takes no argument, so it has
    // to find out for itself that no run is active and answer -1.
    AdvanceStateProc advance = nullptr;
    m[selectorPrepare] = [&](FilterParamBlock& b) {
        advance = b.advanceStateProc;
        return int16_t(0);
    };
    {
        // The inner scope destroys the session before the saved pointer is called.
        FilterSession session(Module::Entry, PatternImage(2, 2, 1, 0), SessionOptions());
        session.Run(RunRequest());
    }
    ASSERT_NE(advance, nullptr);
    EXPECT_EQ(advance(), -1);
}

TEST(Callbacks, TheParameterHandleLastsAsLongAsTheSession) {
    // Counted before the session exists, so the two later counts show only what this test adds.
    const int32_t before = SupportLiveBlocks();
    Module m;
    Handle created = nullptr;
    std::vector<Handle> seen;
    m[selectorPrepare] = [&](FilterParamBlock& b) {
        seen.push_back(b.paramHandle);
        // Only the first Prepare finds a null handle and allocates; the second must be given the
        // same handle back.
        if (!b.paramHandle) b.paramHandle = created = NewHandle(52);
        return int16_t(0);
    };
    {
        FilterSession session(Module::Entry, PatternImage(2, 2, 1, 0), SessionOptions());
        session.Run(RunRequest());
        session.Run(RunRequest());
        // One block after two runs: the session kept the first handle and the second run did not
        // add another.
        EXPECT_EQ(SupportLiveBlocks(), before + 1);
    }
    EXPECT_EQ(seen, (std::vector<Handle>{nullptr, created}));
    // The session has gone out of scope and released the block with it, although it was the module
    // that allocated it.
    EXPECT_EQ(SupportLiveBlocks(), before);
}

}  // namespace

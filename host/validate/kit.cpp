/*
 * Builds the scenarios' scripts, pictures and selections, and wraps one filter session in the
 * checks that scenarios share. A Host notes the support library's live block count before its
 * session exists, and later counts are measured against that number. Runs go through the session,
 * and their outcomes are compared with what the scenario expects. A broken expectation is only
 * added to the ScenarioCheck, so a scenario continues unless it tests the returned bool.
 * ExpectAnswersLater replaces the session's options and fault plan, so checks that depend on them
 * come before it.
 */
#include "host/validate/kit.h"

#include <algorithm>
#include <cstring>

#include "boundary/result_codes.h"
#include "boundary/support.h"
#include "host/cli/failure_text.h"
#include "params/vocabulary.h"

namespace validation {

// Copies two bytes per field at fixed offsets, so neither the struct's padding nor the block's
// alignment matters. The handle must not be null, and its block must hold at least 6 bytes.
StoredParameters ReadStored(Handle handle) {
    StoredParameters p{};
    std::memcpy(&p.amount, *handle + 0, 2);
    std::memcpy(&p.ridges, *handle + 2, 2);
    std::memcpy(&p.type, *handle + 4, 2);
    return p;
}

// Writes only the first 6 bytes; anything behind them in the block stays as it was.
void WriteStored(Handle handle, const StoredParameters& p) {
    std::memcpy(*handle + 0, &p.amount, 2);
    std::memcpy(*handle + 2, &p.ridges, 2);
    std::memcpy(*handle + 4, &p.type, 2);
}

std::string Text(const StoredParameters& p) {
    return "Amount " + std::to_string(p.amount) + ", Ridges " + std::to_string(p.ridges) +
           ", Type " + std::to_string(p.type);
}

ScriptItem Integer(uint32_t key, int32_t value) { return ScriptItem{key, false, 0, value}; }
// The code keeps its 32 bits but is stored as int32_t, so one with the top bit set reads back
// negative. Cast it the same way before comparing it with RecordedValue.
ScriptItem Code(uint32_t key, uint32_t code) { return ScriptItem{key, true, key, int32_t(code)}; }

// `style` is not checked here; it must be a valid index of kStyleTerms.
ScriptDescriptor Parameters(int32_t amount, int32_t ridges, int style) {
    return ScriptDescriptor{{Integer(keyAmount, amount), Integer(keyRidges, ridges),
                             Code(keyType, kStyleTerms[style].value)}};
}

RunRequest Playing(ScriptDescriptor script, HostRect rect) {
    RunRequest request;
    request.filterRect = rect;
    request.play = true;
    request.script = std::move(script);
    return request;
}

// The sum wraps at 256: row 20, column 30, plane 1 gives 140 + 390 + 61 + 24 = 615, stored as 103.
// Without the product term, moving 13 rows down and 7 columns left would give the same byte, and
// such a shift would go unseen.
HostImage PatternImage(int32_t rows, int32_t cols, int16_t colour, int16_t alpha) {
    HostImage image = MakeImage(rows, cols, colour, alpha);
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < cols; ++c)
            for (int k = 0; k < image.Planes(); ++k)
                image.PixelAt(r, c)[k] = uint8_t(r * 7 + c * 13 + k * 61 + ((r * c) & 31));
    return image;
}

// One byte per pixel, row by row. The first selected column gets 64, the one 23 further on 248,
// and from 24 on the sum reaches 256 and is capped at 255.
std::vector<uint8_t> RampSelection(int32_t rows, int32_t cols, int32_t firstSelected) {
    std::vector<uint8_t> mask(size_t(rows) * size_t(cols), 0);
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = firstSelected; c < cols; ++c)
            mask[size_t(r) * size_t(cols) + size_t(c)] = uint8_t(std::min(255, 64 + (c - firstSelected) * 8));
    return mask;
}

// The sides are narrowed to int16_t, so neither may exceed 32767.
HostRect WholeImage(const HostImage& image) {
    return HostRect{0, 0, int16_t(image.rows), int16_t(image.cols)};
}

bool Inside(const HostRect& rect, int32_t r, int32_t c) {
    return r >= rect.top && r < rect.bottom && c >= rect.left && c < rect.right;
}

// Both images must have the same rows, columns and planes, since `b` is read by the size of `a`. A
// pixel counts once, however many of its planes differ.
Changes Compare(const HostImage& a, const HostImage& b, const HostRect& rect) {
    Changes changes;
    for (int32_t r = 0; r < a.rows; ++r)
        for (int32_t c = 0; c < a.cols; ++c)
            if (std::memcmp(a.PixelAt(r, c), b.PixelAt(r, c), size_t(a.Planes())) != 0)
                ++(Inside(rect, r, c) ? changes.inside : changes.outside);
    return changes;
}

std::string Describe(const RunOutcome& outcome) {
    std::string text;
    if (outcome.result != 0)
        text = "result " + std::to_string(outcome.result) + " at " + StepName(outcome.selector);
    if (!outcome.hostError.empty()) text += (text.empty() ? "" : "; ") + outcome.hostError;
    return text.empty() ? "success" : text;
}

// If a key was recorded more than once, the last value wins. Nothing recorded and key not found
// give the same empty answer.
std::optional<int32_t> RecordedValue(const FilterSession& session, uint32_t key) {
    if (!session.Recorded()) return std::nullopt;
    std::optional<int32_t> value;
    for (const ScriptItem& item : session.Recorded()->items)
        if (item.key == key) value = item.value;
    return value;
}

// The blocks are counted before the session is created, so whatever the session makes the module
// allocate shows up as a difference.
Host::Host(ScenarioCheck& check, HostImage image, const SessionOptions& options, const FaultPlan& faults)
    : check_(check), startBlocks_(SupportLiveBlocks()) {
    session_.emplace(check.Entry(), std::move(image), options);
    session_->SetFaultPlan(faults);
}

int32_t Host::KeptBlocks() {
    return (session_->DataSlot() != 0 ? 1 : 0) + (session_->Block().paramHandle ? 1 : 0);
}

// With 5 blocks at the start, 7 now and both kept ones present, the rest is 0. A negative rest
// fails as well.
void Host::ExpectNothingHeld(const std::string& when) {
    const int32_t extra = SupportLiveBlocks() - startBlocks_ - KeptBlocks();
    check_.Expect(extra == 0, when + ": " + std::to_string(extra) +
                                  " blocks of the support library still live beside the module's "
                                  "record and parameter block");
}

bool Host::ExpectSuccess(const RunOutcome& outcome, const std::string& what) {
    return check_.Expect(outcome.Succeeded(), what + ": " + Describe(outcome) + ", expected success");
}

RunOutcome Host::ExpectRun(const RunRequest& request, const std::string& what) {
    const RunOutcome outcome = session_->Run(request);
    ExpectSuccess(outcome, what);
    return outcome;
}

// Code and step must both match; the right code from another step is a failure.
bool Host::ExpectFailure(const RunOutcome& outcome, int16_t code, int16_t selector, const std::string& what) {
    return check_.Expect(outcome.result == code && outcome.selector == selector,
                         what + ": " + Describe(outcome) + ", expected result " +
                             std::to_string(code) + " at " + StepName(selector));
}

void Host::ExpectFinished(const RunOutcome& outcome, const std::string& after) {
    check_.Expect(outcome.finished && outcome.finishResult == 0,
                  "Finish after " + after + ": " +
                      (outcome.finished ? "result " + std::to_string(outcome.finishResult) : "not called"));
}

void Host::ExpectAnswersLater(const std::string& when) {
    session_->SetOptions(SessionOptions());
    session_->SetFaultPlan(FaultPlan());
    const HostImage& image = session_->Source();
    RunRequest request;
    request.filterRect = HostRect{0, 0, int16_t(std::min(image.rows, 16)), int16_t(std::min(image.cols, 16))};
    ExpectSuccess(session_->Run(request), "a clean run " + when);
    ExpectNothingHeld("a clean run " + when);
}

// Ending the session releases the kept blocks too, so nothing is subtracted for them here. A
// second call, such as the destructor's after an explicit Close, returns at once; the session must
// not be used after the first.
void Host::Close() {
    if (!session_) return;
    session_.reset();
    const int32_t extra = SupportLiveBlocks() - startBlocks_;
    check_.Expect(extra == 0, std::to_string(extra) + " blocks still live after the host released "
                                                      "the module's record and parameter block");
}

// The hook holds `this`, so the watch must outlive the session's runs and stay in place. Only the
// first Finish is noted, and the step always proceeds.
StepHook FinishWatch::Hook() {
    return [this](FilterSession& session, int16_t selector) {
        if (selector == selectorFinish && !reached) {
            reached = true;
            const FilterParamBlock& b = session.Block();
            requestsEmpty = RectIsEmpty(b.inputRect) && RectIsEmpty(b.outputRect);
        }
        return StepAction::Proceed;
    };
}

}  // namespace validation

/*
 * Builds a fixed list of named test scenarios, each of which drives a module's entry point through
 * a simulated host session and records every deviation as a text. A scenario typically makes an
 * image, opens a Host over it, arms a fault plan, an allocation failure or unusual options, runs
 * the module, and then checks the result code, the step, the pixels and the count of live blocks.
 * The baseline of live blocks is taken when a Host is made, so two Hosts should not overlap.
 * Scenarios share process-wide state, the armed allocation failure and the worker count, which
 * RunScenario resets after each one.
 */
#include "host/validate_scenarios.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <limits>
#include <optional>

#include "boundary/result_codes.h"
#include "boundary/support.h"
#include "host/failure_text.h"
#include "params/vocabulary.h"

namespace {

// --- The module's parameters as a host sees them -------------------------------

// The parameter block the host keeps for the module: Amount, Ridges and Type as
// int16 at offsets 0, 2 and 4.
struct StoredParameters {
    // The same type holds values that the module would never store, such as Type -1 or Amount
    // 32767, because DamagedBlock writes such values on purpose.
    int16_t amount, ridges, type;
};

// The handle is a pointer to the block's pointer, so it is dereferenced afresh for each field, and
// memcpy asks no alignment of the block. The handle must not be null: callers test it first.
StoredParameters ReadStored(Handle handle) {
    StoredParameters p{};
    std::memcpy(&p.amount, *handle + 0, 2);
    std::memcpy(&p.ridges, *handle + 2, 2);
    std::memcpy(&p.type, *handle + 4, 2);
    return p;
}

// Overwrites the three fields in place without any range check, so the handle itself stays the one
// the host keeps and only its contents change.
void WriteStored(Handle handle, const StoredParameters& p) {
    std::memcpy(*handle + 0, &p.amount, 2);
    std::memcpy(*handle + 2, &p.ridges, 2);
    std::memcpy(*handle + 4, &p.type, 2);
}

std::string Text(const StoredParameters& p) {
    return "Amount " + std::to_string(p.amount) + ", Ridges " + std::to_string(p.ridges) +
           ", Type " + std::to_string(p.type);
}

// The second field tells the kinds apart: false for a plain integer, true for a code that belongs
// to an enumeration. An integer has no enumeration, hence the 0.
ScriptItem Integer(uint32_t key, int32_t value) { return ScriptItem{key, false, 0, value}; }
// The key serves as the name of the enumeration as well. A script that needs the two to differ
// builds its ScriptItem by hand, as one case in Scripts does.
ScriptItem Code(uint32_t key, uint32_t code) { return ScriptItem{key, true, key, int32_t(code)}; }

// `style` is an index into kStyleTerms, from 0 to 2, and is not checked here. The amounts are
// passed on as given, so a caller can also play values outside the ranges.
ScriptDescriptor Parameters(int32_t amount, int32_t ridges, int style) {
    return ScriptDescriptor{{Integer(keyAmount, amount), Integer(keyRidges, ridges),
                             Code(keyType, kStyleTerms[style].value)}};
}

// A run that plays `script` without the dialog (play mode 0).
RunRequest Playing(ScriptDescriptor script, HostRect rect = HostRect{}) {
    // Callers that leave `rect` out pass an empty rectangle and count on the run covering the
    // whole image: AbortAt, for one, works out its tile rows over the full 300 x 520.
    RunRequest request;
    request.filterRect = rect;
    request.play = true;
    request.script = std::move(script);
    return request;
}

// --- Images, selections and numbers ----------------------------------------------

// Bytes that change in every direction, so that any move of a pixel shows.
HostImage PatternImage(int32_t rows, int32_t cols, int16_t colour = 3, int16_t alpha = 0) {
    HostImage image = MakeImage(rows, cols, colour, alpha);
    // Each byte is the sum modulo 256, so the same arguments give the same image. Plane 1 at row
    // 2, column 3 gets 14 + 39 + 61 + 6 = 120, and its right neighbour 14 + 52 + 61 + 8 = 135. The
    // r * c term bends the pattern, so that it is no plain linear ramp.
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < cols; ++c)
            for (int k = 0; k < image.Planes(); ++k)
                image.PixelAt(r, c)[k] = uint8_t(r * 7 + c * 13 + k * 61 + ((r * c) & 31));
    return image;
}

// Unselected left of `firstSelected`, then a ramp up to fully selected.
std::vector<uint8_t> RampSelection(int32_t rows, int32_t cols, int32_t firstSelected) {
    std::vector<uint8_t> mask(size_t(rows) * size_t(cols), 0);
    // The ramp starts at 64, not 0, so the first selected column already has a visible weight. It
    // grows by 8 a column: 23 columns on it is 248, and at 24 the sum of 256 is capped to 255. If
    // `firstSelected` is not below `cols`, nothing is selected.
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = firstSelected; c < cols; ++c)
            mask[size_t(r) * size_t(cols) + size_t(c)] = uint8_t(std::min(255, 64 + (c - firstSelected) * 8));
    return mask;
}

// The same numbers in every build (splitmix64).
class Numbers {
public:
    // Scenarios pass constant seeds, so a failing run number names the same case again. Every draw
    // advances the state, so adding, dropping or reordering a draw changes all the cases after it.
    explicit Numbers(uint64_t seed) : state_(seed) {}
    // Both ends are included, and `low` must not exceed `high`. The span is taken in 64 bits
    // because the full int32 range has 2^32 values, which 32 bits could not hold. For Between(-1,
    // 3) the span is 5, the remainder 0 to 4, and the result -1 to 3.
    int32_t Between(int32_t low, int32_t high) {
        return int32_t(low + int64_t(Next() % (uint64_t(int64_t(high) - low) + 1)));
    }
    bool Coin() { return Next() & 1; }

private:
    uint64_t Next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    uint64_t state_;
};

// The casts need sides of at most 32767. Geometry takes its refusing branch for oversized images
// before it would come here.
HostRect WholeImage(const HostImage& image) {
    return HostRect{0, 0, int16_t(image.rows), int16_t(image.cols)};
}

// The top and left edges belong to the rectangle, the bottom and right ones do not. So {35, 44,
// 36, 45} holds the single pixel at row 35, column 44, and a rectangle with equal edges holds
// none.
bool Inside(const HostRect& rect, int32_t r, int32_t c) {
    return r >= rect.top && r < rect.bottom && c >= rect.left && c < rect.right;
}

// Pixels that differ between two images of one shape, inside `rect` and outside it.
struct Changes {
    // These count pixels, not bytes: a pixel that differs in three planes counts once.
    size_t inside = 0;
    size_t outside = 0;
};

// Both images must have the same rows, columns and planes, since only the sizes of `a` are used.
// With the whole image as `rect` every difference lands in `inside`, which is how ExpectGeometry
// looks for any change at all.
Changes Compare(const HostImage& a, const HostImage& b, const HostRect& rect) {
    Changes changes;
    for (int32_t r = 0; r < a.rows; ++r)
        for (int32_t c = 0; c < a.cols; ++c)
            if (std::memcmp(a.PixelAt(r, c), b.PixelAt(r, c), size_t(a.Planes())) != 0)
                ++(Inside(rect, r, c) ? changes.inside : changes.outside);
    return changes;
}

// Gives the module's result and the session's own complaint, whichever are present, joined by a
// semicolon. A run with result 0 can therefore still read as a failure here, when the host noted
// an error; "success" needs both to be absent.
std::string Describe(const RunOutcome& outcome) {
    std::string text;
    if (outcome.result != 0)
        text = "result " + std::to_string(outcome.result) + " at " + StepName(outcome.selector);
    if (!outcome.hostError.empty()) text += (text.empty() ? "" : "; ") + outcome.hostError;
    return text.empty() ? "success" : text;
}

// The value `key` was recorded with, or nothing.
std::optional<int32_t> RecordedValue(const FilterSession& session, uint32_t key) {
    // An empty answer covers two cases, a session that recorded nothing and a recording without
    // the key. Compared with a number, an empty optional is unequal, so callers need no separate
    // test for it.
    if (!session.Recorded()) return std::nullopt;
    std::optional<int32_t> value;
    // The loop does not stop at the first match: if a key was recorded twice, the later value is
    // returned.
    for (const ScriptItem& item : session.Recorded()->items)
        if (item.key == key) value = item.value;
    return value;
}

// --- One session of a scenario ----------------------------------------------------

// A host session and the checks every session of a scenario makes: a finished
// run leaves the library holding only what the host keeps, the module answers a
// clean run afterwards, and closing the session returns every block.
class Host {
public:
    // The count of live blocks is read in the initialiser list, before the session exists, so that
    // everything the session brings about is measured against it. A Host opened while another is
    // still open would have the other's blocks in its baseline, and closing that one would then
    // throw the count off.
    Host(ScenarioCheck& check, HostImage image, const SessionOptions& options = SessionOptions(),
         const FaultPlan& faults = FaultPlan())
        : check_(check), startBlocks_(SupportLiveBlocks()) {
        session_.emplace(check.Entry(), std::move(image), options);
        session_->SetFaultPlan(faults);
    }
    Host(ScenarioCheck& check, HostImage image, const FaultPlan& faults)
        : Host(check, std::move(image), SessionOptions(), faults) {}
    // Closing here means that a scenario which returns early, or is left by an exception, still
    // has its last blocks checked.
    ~Host() { Close(); }
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // Neither this nor Session() tests whether the session is still there, so nothing may go
    // through them after Close.
    FilterSession* operator->() { return &*session_; }
    FilterSession& Session() { return *session_; }

    // What the host keeps between runs: the module's record and parameter block.
    int32_t KeptBlocks() {
        // Gives 0, 1 or 2. A new session keeps nothing; About creates just the record; a run
        // leaves both the record and the parameter block. Reading it from the session each time
        // lets one check serve all these states.
        return (session_->DataSlot() != 0 ? 1 : 0) + (session_->Block().paramHandle ? 1 : 0);
    }

    void ExpectNothingHeld(const std::string& when) {
        // With 5 blocks live at the start, 7 now and 2 kept, the difference is 0. The comparison
        // is exact, so a negative number, a block released that was not this session's or should
        // have been kept, fails as well.
        const int32_t extra = SupportLiveBlocks() - startBlocks_ - KeptBlocks();
        check_.Expect(extra == 0, when + ": " + std::to_string(extra) +
                                      " blocks of the support library still live beside the module's "
                                      "record and parameter block");
    }

    bool ExpectSuccess(const RunOutcome& outcome, const std::string& what) {
        return check_.Expect(outcome.Succeeded(), what + ": " + Describe(outcome) + ", expected success");
    }

    // Returns the outcome even when the run failed, and the failure is only recorded. A caller
    // that cannot go on without success has to test ExpectSuccess itself.
    RunOutcome ExpectRun(const RunRequest& request, const std::string& what) {
        const RunOutcome outcome = session_->Run(request);
        ExpectSuccess(outcome, what);
        return outcome;
    }

    // The run ends with `code` at step `selector`.
    bool ExpectFailure(const RunOutcome& outcome, int16_t code, int16_t selector, const std::string& what) {
        // The step matters as much as the code: the same -108 is expected at Start, Continue or
        // Prepare in different scenarios, and the right code from the wrong step is a failure.
        return check_.Expect(outcome.result == code && outcome.selector == selector,
                             what + ": " + Describe(outcome) + ", expected result " +
                                 std::to_string(code) + " at " + StepName(selector));
    }

    // The run was finished, and Finish succeeded.
    void ExpectFinished(const RunOutcome& outcome, const std::string& after) {
        // Asks for two things, that the session called Finish at all and that it returned 0. The
        // text tells which was missing.
        check_.Expect(outcome.finished && outcome.finishResult == 0,
                      "Finish after " + after + ": " +
                          (outcome.finished ? "result " + std::to_string(outcome.finishResult) : "not called"));
    }

    // With a well-behaved host, a small plain run in the same session succeeds:
    // no script, no dialog, the parameters the block holds.
    void ExpectAnswersLater(const std::string& when) {
        // Options and fault plan are replaced and not put back, so a scenario that goes on
        // afterwards has to set its own again. The selection is left alone, and scenarios that set
        // one for a series of runs clear it before calling this.
        session_->SetOptions(SessionOptions());
        session_->SetFaultPlan(FaultPlan());
        const HostImage& image = session_->Source();
        RunRequest request;
        // At most the top-left 16 x 16 pixels are filtered. This keeps the run small and lets it
        // succeed on an image whose full area Prepare refuses, such as one with a side of 11501.
        request.filterRect = HostRect{0, 0, int16_t(std::min(image.rows, 16)), int16_t(std::min(image.cols, 16))};
        ExpectSuccess(session_->Run(request), "a clean run " + when);
        ExpectNothingHeld("a clean run " + when);
    }

    void Close() {
        // A second call does nothing, so a scenario may close early and the destructor may follow.
        if (!session_) return;
        // The session has to be destroyed before counting: that is when the host gives back the
        // record and the parameter block, and from here on no kept blocks are deducted.
        session_.reset();
        const int32_t extra = SupportLiveBlocks() - startBlocks_;
        check_.Expect(extra == 0, std::to_string(extra) + " blocks still live after the host released "
                                                          "the module's record and parameter block");
    }

private:
    ScenarioCheck& check_;
    int32_t startBlocks_;
    std::optional<FilterSession> session_;
};

// A step hook that notes what the block requests when Finish is called.
struct FinishWatch {
    bool reached = false;
    // Stays false until Finish has been seen, so a check on it fails as well when the run ended
    // without Finish.
    bool requestsEmpty = false;

    StepHook Hook() {
        // The hook points back to this object, so the watch must stay in place for as long as a
        // run can call it. Only the first Finish is noted; a later one does not overwrite it.
        return [this](FilterSession& session, int16_t selector) {
            if (selector == selectorFinish && !reached) {
                reached = true;
                const FilterParamBlock& b = session.Block();
                requestsEmpty = RectIsEmpty(b.inputRect) && RectIsEmpty(b.outputRect);
            }
            return StepAction::Proceed;
        };
    }
};

// --- Call orders -------------------------------------------------------------------

void AboutFirst(ScenarioCheck& check) {
    // About is called twice in one session because the calls meet different states: the first
    // finds no record and has to create it, the second finds that record and must not add another,
    // which the block count would show.
    Host host(check, PatternImage(40, 40));
    for (int call = 1; call <= 2; ++call) {
        const int16_t code = host->About();
        // The About box may show (0) or fail to open (-1); nothing else is right.
        check.Expect(code == resultOK || code == resultDialogFailed,
                     "About call " + std::to_string(call) + ": result " + std::to_string(code) +
                         ", expected 0 or -1");
    }
    check.Expect(host->DataSlot() != 0, "About, the first call, created no record");
    host.ExpectNothingHeld("after About");
    host.ExpectAnswersLater("after About");
}

void PrepareWithoutParameters(ScenarioCheck& check) {
    Host host(check, PatternImage(120, 90));
    const HostRect rect{10, 5, 100, 80};
    // The request does not ask for Parameters and brings no script, so the module has to reach
    // Prepare with parameters of its own making.
    RunRequest request;
    request.filterRect = rect;
    host.ExpectRun(request, "a run without Parameters");
    const Changes changes = Compare(host->Source(), host->Result(), rect);
    // Without this check a module that did nothing would pass the next one, since no pixel outside
    // would have changed either.
    check.Expect(changes.inside > 0, "a run without Parameters changed no pixel");
    check.Expect(changes.outside == 0, "a run changed " + std::to_string(changes.outside) +
                                           " pixels outside its filter rectangle");
    host.ExpectNothingHeld("after a run without Parameters");
    host.ExpectAnswersLater("after a run without Parameters");
}

void ParametersTwice(ScenarioCheck& check) {
    Host host(check, PatternImage(60, 70));
    int parametersCalls = 0;
    int16_t firstCall = 0;
    FaultPlan faults;
    faults.beforeStep = [&](FilterSession& session, int16_t selector) {
        if (selector == selectorParameters && parametersCalls++ % 2 == 0)
            firstCall = session.Step(selectorParameters);
        return StepAction::Proceed;
    };
    host->SetFaultPlan(faults);
    // Play mode 0 after Parameters: no dialog.
    RunRequest request = Playing(ScriptDescriptor{});
    // Two things work together here: `parameters` makes the session call Parameters, and the empty
    // script is played without the dialog, so the run can succeed unattended and names no value
    // that would alter the block.
    request.parameters = true;
    host.ExpectRun(request, "Parameters twice on a new record, then a run");
    check.Expect(firstCall == 0, "the first of two Parameters calls: result " + std::to_string(firstCall));
    host.ExpectNothingHeld("after Parameters twice");

    // An existing block is never reset to the defaults.
    host->SetFaultPlan(FaultPlan());
    host.ExpectRun(Playing(Parameters(-35, 7, 0)), "a run storing -35, 7, Around center");
    // Remembered to tell a block that was kept from one that was replaced by an equal copy: the
    // handle is compared first, then the values behind it.
    const Handle kept = host->Block().paramHandle;
    host->SetFaultPlan(faults);
    host.ExpectRun(request, "Parameters twice on a stored block, then a run");
    check.Expect(host->Block().paramHandle == kept, "Parameters replaced the host's parameter block");
    if (kept) {
        const StoredParameters stored = ReadStored(kept);
        check.Expect(stored.amount == -35 && stored.ridges == 7 && stored.type == 0,
                     "Parameters changed the stored parameters to " + Text(stored));
    }
    host.ExpectNothingHeld("after Parameters twice on a stored block");
    host.ExpectAnswersLater("after Parameters twice");
}

void TwoRuns(ScenarioCheck& check) {
    // At 300 x 280 with tiles of at most 256 x 256 the image takes four tiles, so each run also
    // goes through its walk from tile to tile.
    const HostImage image = PatternImage(300, 280);
    const RunRequest runs[2] = {Playing(Parameters(45, 3, 0)), Playing(Parameters(-60, 12, 1))};
    Host host(check, image);
    host.ExpectRun(runs[0], "the first run");
    const Handle kept = host->Block().paramHandle;
    host.ExpectNothingHeld("after the first run");
    host.ExpectRun(runs[1], "the second run");
    check.Expect(host->Block().paramHandle == kept, "the second run replaced the parameter block");
    host.ExpectNothingHeld("after the second run");

    // The second run reads the source, so it must match a run of its own.
    const std::vector<uint8_t> second = host->Result().pixels;
    // The pixels were copied before this because closing destroys the session and its images.
    // Closing in turn has to come before `alone` is made, or that Host's baseline would include
    // this one's record and block.
    host.Close();
    Host alone(check, image);
    alone.ExpectRun(runs[1], "the second run alone");
    check.Expect(second == alone->Result().pixels,
                 "the second of two runs differs from the same run made alone");
}

void FinishAfterPrepare(ScenarioCheck& check) {
    // `finished` starts at 0, which is also the passing value. This flag is what proves that the
    // hook ran and that the 0 came from the module.
    bool reached = false;
    int16_t finished = 0;
    FaultPlan faults;
    faults.beforeStep = [&](FilterSession& session, int16_t selector) {
        if (selector != selectorStart) return StepAction::Proceed;
        reached = true;
        // The hook makes the Finish call itself when Start is due, and then ends the run. So the
        // module sees Finish directly after Prepare and never gets Start.
        finished = session.Step(selectorFinish);
        return StepAction::EndRun;
    };
    Host host(check, PatternImage(50, 60), faults);
    host->Run(RunRequest());
    check.Expect(reached, "the run did not reach Start");
    check.Expect(finished == 0, "Finish right after Prepare: result " + std::to_string(finished));
    host.ExpectNothingHeld("after Finish right after Prepare");
    host.ExpectAnswersLater("after Finish right after Prepare");
}

void FinishAfterFailedStart(ScenarioCheck& check) {
    Host host(check, PatternImage(50, 300));
    host.ExpectRun(RunRequest(), "a first run");
    // The record and the block exist: the next allocation is one of the run's own.
    FaultPlan faults;
    faults.finishAlways = true;
    host->SetFaultPlan(faults);
    // Arms the failure of the next allocation. The first run has to come before it, as otherwise
    // the failure could hit the creation of the record or the block instead.
    SupportFailAllocation(1);
    const RunOutcome outcome = host->Run(RunRequest());
    // Disarming comes before the checks because they include a further, clean run, which must not
    // meet the injected failure.
    SupportFailAllocation(0);
    check.Expect(outcome.result == resultOutOfMemory,
                 "the run's first allocation failed: " + Describe(outcome) + ", expected -108");
    host.ExpectFinished(outcome, "the failed step");
    host.ExpectNothingHeld("after Finish after a failed Start");
    host.ExpectAnswersLater("after a failed Start");
}

void FinishAfterAbort(ScenarioCheck& check) {
    FaultPlan faults;
    // Unlike AbortAt, this leaves the worker count alone. The first test is reached with any
    // number of workers, so no exact position is claimed.
    faults.abortAtTest = 1;
    Host host(check, PatternImage(100, 300), faults);
    const RunOutcome outcome = host->Run(RunRequest());
    host.ExpectFailure(outcome, resultStopped, selectorContinue, "an abort at the first test");
    host.ExpectFinished(outcome, "an abort");
    host.ExpectNothingHeld("after Finish after an abort");
    host.ExpectAnswersLater("after an abort");
}

// A host may end a run after any failed step without Finish. The next run must
// neither inherit the dialog of the unfinished one nor lose what it held.
void NoFinish(ScenarioCheck& check) {
    // Ending the run when Finish is due keeps the call from reaching the module.
    // ExpectAnswersLater replaces this plan, so the clean run after it does get its Finish.
    FaultPlan noFinish;
    noFinish.beforeStep = [](FilterSession&, int16_t selector) {
        return selector == selectorFinish ? StepAction::EndRun : StepAction::Proceed;
    };
    {
        // The side of 11501 makes Prepare fail after Parameters has already noted that a dialog is
        // wanted. The clean run that follows asks for no dialog, and must not be given the one
        // left over.
        Host host(check, PatternImage(1, 11501), noFinish);
        RunRequest request;
        request.parameters = true;
        host.ExpectFailure(host->Run(request), resultStopped, selectorPrepare,
                           "Parameters, then an area too large");
        host.ExpectAnswersLater("after an area too large with the dialog to come");
    }
    // After a first run the record and the block exist, and the next two allocations are both
    // expected to fall within Start. Failing the second one leaves the first in place with no
    // Finish to release it.
    for (int32_t allocation : {1, 2}) {
        const std::string what = "a Start whose allocation " + std::to_string(allocation) + " failed";
        Host host(check, PatternImage(40, 300));
        host.ExpectRun(RunRequest(), "a first run");
        host->SetFaultPlan(noFinish);
        SupportFailAllocation(allocation);
        const RunOutcome outcome = host->Run(RunRequest());
        SupportFailAllocation(0);
        host.ExpectFailure(outcome, resultOutOfMemory, selectorStart, what);
        // No check for held blocks comes before this, since an unfinished run may still own some.
        // The clean run inside has to end with them released.
        host.ExpectAnswersLater("after " + what + ", without Finish");
    }
    {
        // The copy takes the hook along, so this run both aborts at its first test and goes
        // without Finish.
        FaultPlan aborting = noFinish;
        aborting.abortAtTest = 1;
        Host host(check, PatternImage(40, 300), aborting);
        host.ExpectFailure(host->Run(RunRequest()), resultStopped, selectorContinue, "an abort");
        host.ExpectAnswersLater("after an abort without Finish");
    }
}

void FinishTwice(ScenarioCheck& check) {
    // Starts at a failing value, so the check below does not pass if Finish was never due.
    int16_t extra = -1;
    FaultPlan faults;
    faults.beforeStep = [&](FilterSession& session, int16_t selector) {
        // The hook calls Finish once and then lets the session go on to its own call, so this is
        // the first of the two and the run's outcome covers the second.
        if (selector == selectorFinish) extra = session.Step(selectorFinish);
        return StepAction::Proceed;
    };
    Host host(check, PatternImage(60, 60), faults);
    const RunOutcome outcome = host->Run(RunRequest());
    host.ExpectSuccess(outcome, "a run ended by two Finish calls");
    check.Expect(extra == 0, "the first of two Finish calls: result " + std::to_string(extra));
    host.ExpectNothingHeld("after two Finish calls");
    host.ExpectAnswersLater("after two Finish calls");
}

void SelectorsOutOfRange(ScenarioCheck& check) {
    // Covers both neighbours of the valid range 0 to 5 and both ends of int16, which a signed
    // comparison at one end alone would let through.
    const int16_t kBadSelectors[] = {6, 7, 100, 32767, -1, -2, -32768};
    const HostImage image = PatternImage(300, 280);
    const RunRequest request = Playing(Parameters(70, 4, 0));
    auto expectRefused = [&](FilterSession& session, const std::string& when) {
        for (int16_t selector : kBadSelectors) {
            const int16_t code = session.Step(selector);
            check.Expect(code == resultBadSelector, "selector " + std::to_string(selector) + " " + when +
                                                        ": result " + std::to_string(code) +
                                                        ", expected -30100");
        }
    };
    std::vector<uint8_t> expected;
    {
        // The reference gets its own scope so that it is closed, and its blocks returned, before
        // the Host under test takes its baseline.
        Host reference(check, image);
        reference.ExpectRun(request, "the run without unknown selectors");
        expected = reference->Result().pixels;
    }
    int continues = 0;
    FaultPlan faults;
    faults.beforeStep = [&](FilterSession& session, int16_t selector) {
        // Strikes just before the second Continue, when the module is in the middle of its tile
        // walk and holds the run's state. The four tiles of a 300 x 280 image make sure that there
        // is a second one.
        if (selector == selectorContinue && ++continues == 2) expectRefused(session, "between two tiles");
        return StepAction::Proceed;
    };
    Host host(check, image, faults);
    // Here no other call has been made yet, so the module must refuse the selector without a
    // record to lean on.
    expectRefused(host.Session(), "as the first call");
    host.ExpectRun(request, "a run with unknown selectors between its tiles");
    // More than two Continue calls also show that the run went on after the interruption instead
    // of ending at it.
    check.Expect(continues > 2, "the run had no second tile");
    check.Expect(host->Result().pixels == expected,
                 "unknown selectors in the middle of a run changed its result");
    host.ExpectNothingHeld("after unknown selectors");
    host.ExpectAnswersLater("after unknown selectors");
}

void DialogPass(ScenarioCheck& check) {
    Host host(check, PatternImage(80, 90));
    // Stores values by a run first, so that it can be seen afterwards whether a cancelled or
    // failed dialog touched them.
    host.ExpectRun(Playing(Parameters(-20, 8, 1)), "a run storing -20, 8, Out from center");
    FinishWatch watch;
    FaultPlan faults;
    faults.beforeStep = watch.Hook();
    host->SetFaultPlan(faults);
    RunRequest request;
    request.parameters = true;  // the user is to see the dialog
    const RunOutcome outcome = host->Run(request);
    // OK, Cancel (the validator's own process closes dialogs), or a dialog that cannot open.
    const int16_t accepted[] = {resultOK, resultCancelled, resultDialogFailed, resultStopped,
                                resultOutOfMemory};
    const bool known = std::find(std::begin(accepted), std::end(accepted), outcome.result) != std::end(accepted);
    check.Expect(known && outcome.hostError.empty(), "a run with the dialog: " + Describe(outcome));
    // Only an unsuccessful dialog has to leave the parameters alone. After OK they may rightly
    // differ, so none of this is checked for result 0.
    if (outcome.result != 0 && host->Block().paramHandle) {
        check.Expect(outcome.selector == selectorContinue,
                     "the dialog failed outside the first Continue: " + Describe(outcome));
        check.Expect(watch.requestsEmpty, "a failed dialog left requests in place");
        const StoredParameters stored = ReadStored(host->Block().paramHandle);
        check.Expect(stored.amount == -20 && stored.ridges == 8 && stored.type == 1,
                     "a failed dialog changed the stored parameters to " + Text(stored));
    }
    host.ExpectFinished(outcome, "the dialog pass");
    host.ExpectNothingHeld("after the dialog pass");
    host.ExpectAnswersLater("after the dialog pass");
}

// --- Allocation failures --------------------------------------------------------------

// Counts the allocations of a clean run, then fails each one in turn on a new
// session: -108, a run that still finishes, nothing held, and a clean run after.
void AllocationFailures(ScenarioCheck& check, int style, bool selection) {
    const HostImage image = PatternImage(90, 300);
    const RunRequest request = Playing(Parameters(30, 4, style));
    auto select = [&](Host& host) {
        if (selection) host->SetSelection(RampSelection(image.rows, image.cols, 40));
    };
    int32_t sites = 0;
    {
        Host host(check, image);
        select(host);
        // Read after the session and its selection are set up, so that the difference counts just
        // what the run itself allocates.
        const int32_t before = SupportAllocationCount();
        host.ExpectRun(request, "the clean run");
        sites = SupportAllocationCount() - before;
    }
    check.Expect(sites > 0, "a clean run made no allocation");
    // Every failure gets a new session because the numbering depends on it: in a used one the
    // record and the block already exist, and allocation k would be a different one from the k-th
    // of the counting run.
    for (int32_t k = 1; k <= sites; ++k) {
        const std::string site = "allocation " + std::to_string(k) + " of " + std::to_string(sites);
        FaultPlan faults;
        // The failed allocation can fall in any step of the run, and ExpectFinished asks for
        // Finish after each of them.
        faults.finishAlways = true;
        Host host(check, image, faults);
        select(host);
        SupportFailAllocation(k);
        const RunOutcome outcome = host->Run(request);
        // Must come before the checks, which make another run. It is also needed when the run
        // ended before it reached allocation k.
        SupportFailAllocation(0);
        check.Expect(outcome.result == resultOutOfMemory,
                     site + " failed: " + Describe(outcome) + ", expected -108");
        host.ExpectFinished(outcome, site + " failed");
        host.ExpectNothingHeld("after " + site + " failed");
        host.ExpectAnswersLater("after " + site + " failed");
    }
}

// --- Aborts -------------------------------------------------------------------------------

enum Place { kFirst, kMiddle, kLast };
const char* const kPlaceNames[] = {"first", "middle", "last"};

// `count` must be at least 1. For a tile of 256 rows the answers are 0, 128 and 255; for 44 rows
// they are 0, 22 and 43.
int32_t Pick(Place place, int32_t count) {  // 0-based
    return place == kFirst ? 0 : place == kMiddle ? count / 2 : count - 1;
}

// With one worker the module tests abort once per row, in the order of the tile
// walk: left to right, then top to bottom, in tiles of at most 256 x 256.
void AbortAt(ScenarioCheck& check, Place tile, Place row) {
    const int32_t rows = 300, cols = 520;
    std::vector<int32_t> heights;  // of every tile, in walk order
    // At 300 x 520 this gives two rows of three tiles, with heights 256, 256, 256, 44, 44, 44. The
    // widths, 256, 256 and 8, do not matter, as there is one test per row however wide the tile.
    for (int32_t top = 0; top < rows; top += 256)
        for (int32_t left = 0; left < cols; left += 256) heights.push_back(std::min(256, rows - top));
    const int32_t t = Pick(tile, int32_t(heights.size()));
    // The tests are counted from 1, hence the + 1, and those of all earlier tiles are added. For
    // the last row of the middle tile, t is 3 and the row 43, so the test is 44 + 3 x 256 = 812.
    // The last row of the last tile is test 900, the final one of the run.
    int32_t test = Pick(row, heights[size_t(t)]) + 1;
    for (int32_t i = 0; i < t; ++i) test += heights[size_t(i)];

    // With more workers the number of a test would no longer tell which row it belongs to, so the
    // scenario stops here when the count cannot be set. RunScenario puts the default back.
    if (!check.Expect(SupportSetThreadCount(1) == 1, "the worker count cannot be set to 1")) return;
    Host host(check, PatternImage(rows, cols));
    // Gives the result image contents that differ from the source, so that the comparison below
    // can tell a kept result from one that was reset.
    host.ExpectRun(RunRequest(), "a clean run before the abort");
    const std::vector<uint8_t> before = host->Result().pixels;
    FaultPlan faults;
    faults.abortAtTest = test;
    host->SetFaultPlan(faults);
    const std::string where = std::string("an abort at the ") + kPlaceNames[row] + " row of the " +
                              kPlaceNames[tile] + " tile (test " + std::to_string(test) + ")";
    const RunOutcome outcome = host->Run(Playing(Parameters(-50, 9, 1)));
    host.ExpectFailure(outcome, resultStopped, selectorContinue, where);
    // An equal count shows that the module stopped testing once it was told to abort, and that the
    // arithmetic above matches its walk.
    check.Expect(host->AbortTests() == test, where + ": the module tested abort " +
                                                 std::to_string(host->AbortTests()) + " times");
    host.ExpectFinished(outcome, where);
    // For an abort in the last tile five tiles are already done; their pixels must not show
    // either.
    check.Expect(host->Result().pixels == before, where + " left pixels of the run in the result");
    host.ExpectNothingHeld("after " + where);
    host.ExpectAnswersLater("after " + where);
}

// Every worker busy: worker 0 stops, the others finish their rows.
void AbortWithEveryWorker(ScenarioCheck& check) {
    FaultPlan faults;
    faults.abortAtTest = 2;
    Host host(check, PatternImage(300, 520), faults);
    const RunOutcome outcome = host->Run(Playing(Parameters(80, 2, 0)));
    host.ExpectFailure(outcome, resultStopped, selectorContinue, "an abort with every worker");
    // No earlier run was made in this session, so the untouched result is the source itself. The
    // number of abort tests is not checked, because it depends on how far the other workers had
    // come.
    check.Expect(host->Result().pixels == host->Source().pixels, "an aborted run changed the result");
    host.ExpectNothingHeld("after an abort with every worker");
    host.ExpectAnswersLater("after an abort with every worker");
}

// --- Geometry -----------------------------------------------------------------------------

// A run with the defaults changes nothing outside the filter rectangle; one with
// Amount 0 and nearest sampling gives back every pixel exactly (the pixel maps
// onto itself, and the tiles cover the rectangle once).
void ExpectGeometry(ScenarioCheck& check, Host& host, const HostRect& rect, const std::string& name) {
    // Comes first for a second reason: the result keeps pixels from one run to the next, so a
    // pixel that the Amount 0 run failed to write would still show this run's change.
    const RunOutcome outcome = host->Run(Playing(Parameters(40, 6, 2), rect));
    if (!host.ExpectSuccess(outcome, name)) return;
    const Changes changes = Compare(host->Source(), host->Result(), rect);
    check.Expect(changes.outside == 0, name + ": " + std::to_string(changes.outside) +
                                           " pixels outside the filter rectangle changed");
    SessionOptions nearest;
    nearest.interpolation = 1;
    host->SetOptions(nearest);
    for (int style = 0; style < 3; ++style) {
        const std::string identity = name + ", Amount 0, " + kStyleTerms[style].commandName;
        if (!host.ExpectSuccess(host->Run(Playing(Parameters(0, 5, style), rect)), identity)) continue;
        // Compares over the whole image, not just `rect`, so that `inside` also counts a stray
        // pixel beyond the rectangle.
        const Changes moved = Compare(host->Source(), host->Result(), WholeImage(host->Source()));
        check.Expect(moved.inside == 0, identity + ": " + std::to_string(moved.inside) +
                                            " pixels changed, expected none");
    }
    // Callers go on using the session, so nearest sampling is taken back here. A failed style only
    // skips to the next one, so this line is still reached.
    host->SetOptions(SessionOptions());
    host.ExpectNothingHeld("after " + name);
}

void Geometry(ScenarioCheck& check, int32_t cols, int32_t rows) {
    const std::string name = std::to_string(cols) + " x " + std::to_string(rows);
    Host host(check, PatternImage(rows, cols));
    // The limit is stated for the doubled side: a side of 11501 is compared as 23002. An image
    // over it must be refused at Prepare, before any pixel is requested.
    if (2 * std::max(rows, cols) > kLargestDoubledSide) {
        host.ExpectFailure(host->Run(RunRequest()), resultStopped, selectorPrepare, name);
        host.ExpectNothingHeld("after " + name);
    } else {
        ExpectGeometry(check, host, WholeImage(host->Source()), name);
    }
    host.ExpectAnswersLater("after " + name);
}

void FilterRectangles(ScenarioCheck& check) {
    struct Case {
        const char* name;
        HostRect rect;
    };
    // The rectangles read top, left, bottom, right in an image of 70 rows and 90 columns. So a
    // bottom of 70 or a right of 90 touches the edge.
    const Case cases[] = {
        {"touching the top", {0, 20, 30, 70}},    {"touching the left", {20, 0, 50, 40}},
        {"touching the bottom", {40, 20, 70, 70}}, {"touching the right", {20, 50, 50, 90}},
        {"the top-left corner", {0, 0, 30, 40}},  {"the bottom-right corner", {40, 50, 70, 90}},
        {"strictly inside", {10, 10, 60, 80}},     {"one pixel inside", {35, 44, 36, 45}},
    };
    for (const Case& c : cases) {
        // A new session for each rectangle keeps pixels changed under one rectangle from counting
        // as outside changes of the next.
        Host host(check, PatternImage(70, 90));
        ExpectGeometry(check, host, c.rect, std::string("a filter rectangle ") + c.name);
    }
}

// Every aspect from 1:20 to 20:1 at the given scales.
void Aspects(ScenarioCheck& check, std::initializer_list<int32_t> scales) {
    for (int32_t scale : scales) {
        std::vector<std::pair<int32_t, int32_t>> shapes;  // columns, rows
        // The first loop fixes the rows and includes the square at p = 20; the second fixes the
        // columns and stops at 19 so as not to repeat it. That makes 39 shapes a scale. At scale
        // 13 the long side is 260, just past one tile.
        for (int32_t p = 1; p <= 20; ++p) shapes.push_back({p * scale, 20 * scale});
        for (int32_t p = 1; p < 20; ++p) shapes.push_back({20 * scale, p * scale});
        for (const auto& [cols, rows] : shapes) {
            Host host(check, PatternImage(rows, cols));
            ExpectGeometry(check, host, WholeImage(host->Source()),
                           std::to_string(cols) + " x " + std::to_string(rows));
        }
    }
}

// --- The host's services -----------------------------------------------------------------

void NoScripting(ScenarioCheck& check) {
    SessionOptions options;
    options.scripting = false;
    Host host(check, PatternImage(60, 60), options);
    host.ExpectRun(RunRequest(), "a run without scripting");
    // The recording has to be absent altogether, not merely empty, when the host offers no
    // scripting.
    check.Expect(!host->Recorded(), "a run without scripting recorded something");
    host.ExpectNothingHeld("after a run without scripting");
    host.ExpectAnswersLater("after a run without scripting");
}

void MissingService(ScenarioCheck& check, bool propertyServices) {
    const std::string what = propertyServices ? "no property services" : "no aux services";
    FinishWatch watch;
    SessionOptions options;
    (propertyServices ? options.propertyServices : options.auxServices) = false;
    FaultPlan faults;
    faults.beforeStep = watch.Hook();
    Host host(check, PatternImage(60, 60), options, faults);
    const RunOutcome outcome = host->Run(RunRequest());
    // The missing service is to be noticed at Start, before any pixel is asked for. Since the
    // watch reads the requests at Finish, the rectangles must be empty by then.
    host.ExpectFailure(outcome, resultHostLacking, selectorStart, what);
    check.Expect(watch.requestsEmpty, what + ": Start requested pixels");
    host.ExpectFinished(outcome, what + " at Start");
    host.ExpectNothingHeld("after " + what);
    host.ExpectAnswersLater("after " + what);
}

void SilentGetProperty(ScenarioCheck& check) {
    SessionOptions options;
    options.answerInterpolation = false;
    Host host(check, PatternImage(60, 60), options);
    // The answer is left unwritten, so the module must not depend on the call having filled it in;
    // the run has to succeed all the same.
    host.ExpectRun(RunRequest(), "a host whose getProperty writes nothing");
    host.ExpectNothingHeld("after a silent getProperty");
    host.ExpectAnswersLater("after a silent getProperty");
}

void NoCapability(ScenarioCheck& check) {
    for (int8_t capability : {int8_t(0), int8_t(-1), int8_t(-128)}) {
        const std::string what = "hostCapability " + std::to_string(capability);
        SessionOptions options;
        options.hostCapability = capability;
        Host host(check, PatternImage(40, 50), options);
        RunRequest request;
        request.parameters = true;
        host.ExpectFailure(host->Run(request), resultHostLacking, selectorParameters, what);
        // Parameters fails here, yet it must have created the block by then, and the block check
        // that follows counts it as kept.
        check.Expect(host->Block().paramHandle != nullptr, what + ": Parameters created no parameter block");
        host.ExpectNothingHeld("after " + what);
        // Only Parameters needs the capability.
        host.ExpectRun(RunRequest(), what + ", a run without Parameters");
        host.ExpectAnswersLater("after " + what);
    }
}

void Selections(ScenarioCheck& check) {
    const HostImage image = PatternImage(90, 240);
    const HostRect rect{10, 20, 80, 200};
    // Lies inside the rectangle's columns, 20 to 199. So there is a strip, columns 20 to 79, that
    // is in the rectangle but not selected, and must stay as it was.
    const int32_t firstSelected = 80;
    for (bool hostHandlesExtras : {false, true}) {
        const std::string what = hostHandlesExtras ? "a selection the host blends" : "a selection the module weights";
        SessionOptions options;
        options.hostHandlesExtras = hostHandlesExtras;
        Host host(check, image, options);
        host->SetSelection(RampSelection(image.rows, image.cols, firstSelected));
        host.ExpectRun(Playing(Parameters(60, 5, 2), rect), what);
        size_t unselectedChanged = 0, selectedChanged = 0;
        for (int32_t r = 0; r < image.rows; ++r)
            for (int32_t c = 0; c < image.cols; ++c) {
                const bool differs = std::memcmp(image.PixelAt(r, c), host->Result().PixelAt(r, c),
                                                 size_t(image.Planes())) != 0;
                // A changed pixel counts as selected only if it is both at or right of column 80
                // and inside the rectangle. The one at row 20, column 50 is inside but unselected,
                // so a change there is a failure.
                if (differs) ++(c < firstSelected || !Inside(rect, r, c) ? unselectedChanged : selectedChanged);
            }
        check.Expect(unselectedChanged == 0, what + ": " + std::to_string(unselectedChanged) +
                                                 " unselected pixels changed");
        check.Expect(selectedChanged > 0, what + ": no selected pixel changed");
        // The flag must mirror what the host offered, on or off. Wrongly set, it would have the
        // selection applied by both sides or by neither.
        check.Expect(host->Block().hostBlendsMask == hostHandlesExtras,
                     what + ": hostBlendsMask left " + std::to_string(host->Block().hostBlendsMask));
        host.ExpectNothingHeld("after " + what);
        host.ExpectAnswersLater("after " + what);
    }
}

void LayerPlanes(ScenarioCheck& check) {
    struct Case {
        const char* name;
        int16_t colour, alpha, layerMasks, invertedMasks;
    };
    const Case cases[] = {
        {"transparency", 3, 1, 0, 0},
        {"transparency and a layer mask", 3, 1, 1, 0},
        {"transparency and an inverted mask", 3, 1, 0, 1},
        {"transparency and both masks", 3, 1, 1, 1},
        {"a layer mask without transparency", 3, 0, 1, 0},
        {"two inverted masks without transparency", 3, 0, 0, 2},
        {"gray with transparency and a layer mask", 1, 1, 1, 0},
    };
    const HostRect rect{5, 10, 55, 75};
    for (const Case& c : cases) {
        // Every layout runs both ways. PatternImage supplies the colour and alpha planes, while
        // the mask planes come from the session's options.
        for (bool hostHandlesExtras : {false, true}) {
            const std::string what = std::string(c.name) + (hostHandlesExtras ? ", the host's extras" : "");
            SessionOptions options;
            options.hostHandlesExtras = hostHandlesExtras;
            options.addLayerMasks = c.layerMasks;
            options.addInvertedMasks = c.invertedMasks;
            Host host(check, PatternImage(60, 80, c.colour, c.alpha), options);
            host.ExpectRun(Playing(Parameters(50, 4, 0), rect), what);
            const Changes changes = Compare(host->Source(), host->Result(), rect);
            check.Expect(changes.outside == 0, what + ": pixels outside the filter rectangle changed");
            host.ExpectNothingHeld("after " + what);
        }
    }
}

void Interpolations(ScenarioCheck& check) {
    // Besides 1 to 3, the values RandomParameters draws from, this takes their neighbours and the
    // ends of int32. None of them may make the run fail.
    const int32_t values[] = {1, 2, 3, 0, 4, -1, 1000, std::numeric_limits<int32_t>::min(),
                              std::numeric_limits<int32_t>::max()};
    for (int32_t value : values) {
        const std::string what = "\"intp\" " + std::to_string(value);
        SessionOptions options;
        options.interpolation = value;
        Host host(check, PatternImage(50, 70), options);
        host.ExpectRun(Playing(Parameters(30, 5, 1)), what);
        host.ExpectNothingHeld("after " + what);
    }
}

void NoMemory(ScenarioCheck& check) {
    SessionOptions options;
    options.memoryLimit = 0;
    Host host(check, PatternImage(50, 70), options);
    // The limit only matters to the dialog's preview.
    host.ExpectRun(RunRequest(), "memoryLimit 0 without the dialog");
    RunRequest dialog;
    dialog.parameters = true;
    // With the dialog to come, the shortage has to be reported at Prepare, before the dialog could
    // open.
    host.ExpectFailure(host->Run(dialog), resultOutOfMemory, selectorPrepare, "memoryLimit 0 with the dialog");
    host.ExpectNothingHeld("after memoryLimit 0");
    host.ExpectAnswersLater("after memoryLimit 0");
}

// --- Data ---------------------------------------------------------------------------------

void RandomParameters(ScenarioCheck& check, int runs, uint64_t seed) {
    Numbers numbers(seed);
    const HostImage image = PatternImage(70, 90);
    Host host(check, image);
    for (int i = 0; i < runs; ++i) {
        const int32_t amount = numbers.Between(kAmountMin, kAmountMax), ridges = numbers.Between(kRidgesMin, kRidgesMax);
        const int style = numbers.Between(0, 2);
        const int16_t top = int16_t(numbers.Between(0, 69)), left = int16_t(numbers.Between(0, 89));
        // Bottom and right are drawn from one past top and left, so the rectangle has at least one
        // pixel: top 69 leaves only 70 for the bottom. Values in braces are evaluated left to
        // right, which keeps the order of the draws fixed.
        const HostRect rect{top, left, int16_t(numbers.Between(top + 1, 70)), int16_t(numbers.Between(left + 1, 90))};
        const bool selection = numbers.Coin();
        SessionOptions options;
        options.interpolation = numbers.Between(1, 3);
        host->SetOptions(options);
        host->SetSelection(selection ? RampSelection(image.rows, image.cols, numbers.Between(0, 89))
                                     : std::vector<uint8_t>());
        const std::string what = "Amount " + std::to_string(amount) + ", Ridges " + std::to_string(ridges) +
                                 ", " + kStyleTerms[style].commandName + (selection ? ", a selection" : "");
        // A copy, taken anew for each run, because the result gathers the changes of all earlier
        // rectangles. Comparing with the source would report those as changes outside.
        const HostImage before = host->Result();
        if (!host.ExpectSuccess(host->Run(Playing(Parameters(amount, ridges, style), rect)), what)) continue;
        check.Expect(Compare(before, host->Result(), rect).outside == 0, what + ": pixels outside changed");
        check.Expect(RecordedValue(host.Session(), keyAmount) == amount &&
                         RecordedValue(host.Session(), keyRidges) == ridges &&
                         RecordedValue(host.Session(), keyType) == int32_t(kStyleTerms[style].value),
                     what + ": recorded other parameters than it played");
        host.ExpectNothingHeld("after " + what);
    }
    // ExpectAnswersLater does not clear the selection, and its run is meant to be a plain one.
    host->SetSelection(std::vector<uint8_t>());
    host.ExpectAnswersLater("after random parameters");
}

// A damaged block: any int16 in each field. A Type outside 0 to 2 has no tables:
// -108 at the first Continue; everything else gives some picture.
void DamagedBlock(ScenarioCheck& check, const std::vector<int16_t>& values, int randomCases) {
    const HostImage image = PatternImage(80, 100);
    const HostRect rect{5, 10, 70, 90};
    Host host(check, image);
    host.ExpectRun(RunRequest(), "a run creating the block");
    // The loop below writes through this handle, so without a block the scenario has to end here.
    if (!check.Expect(host->Block().paramHandle != nullptr, "no parameter block after a run")) return;

    std::vector<StoredParameters> cases;
    // Puts each value into one field at a time, with the other fields in range, so that a failure
    // points to one field. Four values give 4 x 3 x 2 = 24 cases, and the loop for Type adds 4
    // more.
    for (int16_t v : values)
        for (int16_t type = 0; type < 3; ++type) {
            cases.push_back({v, 5, type});
            cases.push_back({10, v, type});
        }
    for (int16_t v : values) cases.push_back({10, 5, v});
    Numbers numbers(0x5EED);
    // Type is drawn from -1 to 3, so on average two cases in five take the refusing path and the
    // rest exercise the picture. A full int16 range would hardly ever hit a valid Type.
    for (int i = 0; i < randomCases; ++i)
        cases.push_back({int16_t(numbers.Between(-32768, 32767)), int16_t(numbers.Between(-32768, 32767)),
                         int16_t(numbers.Between(-1, 3))});

    for (size_t i = 0; i < cases.size(); ++i) {
        const StoredParameters& damaged = cases[i];
        const std::string what = "a stored block holding " + Text(damaged);
        // Every second case has a selection. As the cases above were added in pairs, the ones that
        // vary Amount run without it and those that vary Ridges run with it.
        host->SetSelection(i % 2 ? RampSelection(image.rows, image.cols, 30) : std::vector<uint8_t>());
        WriteStored(host->Block().paramHandle, damaged);
        RunRequest request;
        request.filterRect = rect;
        const HostImage before = host->Result();
        const RunOutcome outcome = host->Run(request);
        if (damaged.type < 0 || damaged.type > 2) {
            host.ExpectFailure(outcome, resultOutOfMemory, selectorContinue, what);
        } else if (host.ExpectSuccess(outcome, what)) {
            check.Expect(Compare(before, host->Result(), rect).outside == 0, what + ": pixels outside changed");
        }
        host.ExpectFinished(outcome, what);
        host.ExpectNothingHeld("after " + what);
    }
    host->SetSelection(std::vector<uint8_t>());
    // The clean run takes its parameters from the block, and the last case may have left a Type
    // there that has no tables. Valid values have to go back first.
    WriteStored(host->Block().paramHandle, StoredParameters{10, 5, 2});
    host.ExpectAnswersLater("after damaged blocks");
}

struct ScriptCase {
    const char* name;
    std::vector<ScriptItem> items;
    int32_t amount, ridges;  // recorded afterwards
    int style;
};

// Scripts are played over a block holding 42, 6, Pond ripples.
void ExpectScripts(ScenarioCheck& check, const std::vector<ScriptCase>& cases) {
    Host host(check, PatternImage(40, 60));
    for (const ScriptCase& c : cases) {
        // Repeated before every case, so that a key which is missing or ignored falls back to 42,
        // 6 and style 2 and not to what the previous case left.
        host.ExpectRun(Playing(Parameters(42, 6, 2)), "a run storing 42, 6, Pond ripples");
        const std::string what = std::string("a script with ") + c.name;
        if (!host.ExpectSuccess(host->Run(Playing(ScriptDescriptor{c.items})), what)) continue;
        const std::optional<int32_t> amount = RecordedValue(host.Session(), keyAmount);
        const std::optional<int32_t> ridges = RecordedValue(host.Session(), keyRidges);
        const std::optional<int32_t> style = RecordedValue(host.Session(), keyType);
        // The three values are compared with what the module recorded after the run, not with its
        // block. A key that was not recorded is an empty optional and does not match.
        const bool matches = amount == c.amount && ridges == c.ridges && style == int32_t(kStyleTerms[c.style].value);
        check.Expect(matches, what + ": recorded " + std::to_string(amount.value_or(-999999)) + ", " +
                                  std::to_string(ridges.value_or(-999999)) + ", " +
                                  CodeText(uint32_t(style.value_or(0))) + "; expected " +
                                  std::to_string(c.amount) + ", " + std::to_string(c.ridges) + ", " +
                                  CodeText(kStyleTerms[c.style].value));
    }
    host.ExpectNothingHeld("after the scripts");
    host.ExpectAnswersLater("after the scripts");
}

void Scripts(ScenarioCheck& check) {
    const int32_t kMin = std::numeric_limits<int32_t>::min(), kMax = std::numeric_limits<int32_t>::max();
    // Together these fix the reading rules. Integers are brought into range, 101 to 100 and 0 to
    // 1; of repeated keys the last one counts; an item of the wrong kind is ignored even if its
    // number, like Ridges 12, would be in range. An unknown style leaves the stored one, but a
    // known style value is accepted whatever enumeration it is filed under.
    const std::vector<ScriptCase> cases = {
        {"the largest integers", {Integer(keyAmount, kMax), Integer(keyRidges, kMax)}, 100, 20, 2},
        {"the smallest integers", {Integer(keyAmount, kMin), Integer(keyRidges, kMin)}, -100, 1, 2},
        {"integers just outside", {Integer(keyAmount, 101), Integer(keyRidges, 0)}, 100, 1, 2},
        {"unknown keys",
         {Integer(FourCC("Xyzw"), 5), Code(FourCC("abcd"), FourCC("ArnC")), Integer(0, 7),
          Integer(0xFFFFFFFFu, kMin), Integer(keyAmount, 33)},
         33, 6, 2},
        {"repeated keys",
         {Integer(keyAmount, 10), Integer(keyAmount, -20), Integer(keyRidges, 3),
          Integer(keyRidges, 4), Code(keyType, kStyleTerms[0].value), Code(keyType, kStyleTerms[1].value)},
         -20, 4, 1},
        {"the wrong value kinds",
         {Code(keyAmount, FourCC("ArnC")), Code(keyRidges, 12), Integer(keyType, 0)}, 42, 6, 2},
        {"an unknown style", {Code(keyType, FourCC("Zzzz"))}, 42, 6, 2},
        {"a style of another enumeration", {ScriptItem{keyType, true, FourCC("Othr"), int32_t(kStyleTerms[0].value)}},
         42, 6, 0},
        {"no keys", {}, 42, 6, 2},
    };
    ExpectScripts(check, cases);
}

// Scripts of random keys, kinds and values: every run succeeds and records
// parameters within their ranges.
void RandomScripts(ScenarioCheck& check, int scripts, uint64_t seed) {
    // Two of the five keys are ones the module does not know, so scripts also mix unknown items
    // among the known ones.
    const uint32_t keys[] = {keyAmount, keyRidges, keyType, FourCC("Rndm"), 0};
    Numbers numbers(seed);
    Host host(check, PatternImage(30, 40));
    for (int i = 0; i < scripts; ++i) {
        ScriptDescriptor script;
        const int32_t count = numbers.Between(0, 8);
        for (int32_t j = 0; j < count; ++j) {
            const uint32_t key = keys[numbers.Between(0, 4)];
            // Half the values lie close to the valid ranges, where they are often accepted or just
            // outside; the other half span all of int32.
            const int32_t value = numbers.Coin() ? numbers.Between(-300, 300)
                                                 : numbers.Between(std::numeric_limits<int32_t>::min(),
                                                                   std::numeric_limits<int32_t>::max());
            script.items.push_back(numbers.Coin() ? Integer(key, value) : ScriptItem{key, true, key, value});
        }
        const std::string what = "random script " + std::to_string(i + 1);
        if (!host.ExpectSuccess(host->Run(Playing(script)), what)) continue;
        const int32_t amount = RecordedValue(host.Session(), keyAmount).value_or(-999);
        const int32_t ridges = RecordedValue(host.Session(), keyRidges).value_or(-999);
        const uint32_t style = uint32_t(RecordedValue(host.Session(), keyType).value_or(0));
        check.Expect(amount >= kAmountMin && amount <= kAmountMax && ridges >= kRidgesMin && ridges <= kRidgesMax &&
                         std::any_of(std::begin(kStyleTerms), std::end(kStyleTerms),
                                     [&](const StyleTerms& terms) { return terms.value == style; }),
                     what + ": recorded " + std::to_string(amount) + ", " + std::to_string(ridges) + ", " +
                         CodeText(style));
    }
    host.ExpectNothingHeld("after random scripts");
    host.ExpectAnswersLater("after random scripts");
}

// --- The list -------------------------------------------------------------------------------

std::vector<Scenario> MakeScenarios() {
    // Each entry holds the name, whether it is in the quick subset, and the function to run. The
    // names are looked up by FindScenario, which returns the first match, so they have to be
    // unique.
    std::vector<Scenario> list = {
        {"order/about-first", true, AboutFirst},
        {"order/prepare-without-parameters", true, PrepareWithoutParameters},
        {"order/parameters-twice", true, ParametersTwice},
        {"order/two-runs", true, TwoRuns},
        {"order/finish-after-prepare", true, FinishAfterPrepare},
        {"order/finish-after-failed-start", true, FinishAfterFailedStart},
        {"order/finish-after-abort", true, FinishAfterAbort},
        {"order/finish-twice", false, FinishTwice},
        {"order/no-finish", true, NoFinish},
        {"order/selectors-out-of-range", true, SelectorsOutOfRange},
        {"order/dialog-pass", true, DialogPass},
    };
    // Six scenarios, every style with and without a selection, of which only the first style with
    // a selection is quick. The lambdas are run long after the loops have ended, so they capture
    // by value.
    for (int style = 0; style < 3; ++style)
        for (bool selection : {false, true})
            list.push_back({std::string("allocation/") + kStyleTerms[style].commandName + (selection ? "/selection" : "/plain"),
                            style == 0 && selection,
                            [=](ScenarioCheck& check) { AllocationFailures(check, style, selection); }});
    // Nine scenarios, two of them quick: the last row of the middle tile and the first row of the
    // last one.
    for (Place tile : {kFirst, kMiddle, kLast})
        for (Place row : {kFirst, kMiddle, kLast})
            list.push_back({std::string("abort/tile-") + kPlaceNames[tile] + "/row-" + kPlaceNames[row],
                            (tile == kMiddle && row == kLast) || (tile == kLast && row == kFirst),
                            [=](ScenarioCheck& check) { AbortAt(check, tile, row); }});
    list.push_back({"abort/every-worker", true, AbortWithEveryWorker});

    struct Shape {
        int32_t cols, rows;
        bool quick;
    };
    // The shapes come as columns, rows. They cover the single pixel, one past a tile's 256, and
    // the pair 11500 and 11501; most have a turned counterpart, so that both axes are tried.
    const Shape shapes[] = {{1, 1, true},      {1, 300, true},  {300, 1, false},    {2, 2, true},
                            {257, 1, false},   {1, 257, false}, {11500, 1, true},   {1, 11500, false},
                            {11501, 1, true},  {1, 11501, false}};
    // Although `s` is a reference, capturing by value copies the Shape itself, so the scenario
    // does not depend on this local array.
    for (const Shape& s : shapes)
        list.push_back({"geometry/" + std::to_string(s.cols) + "x" + std::to_string(s.rows), s.quick,
                        [=](ScenarioCheck& check) { Geometry(check, s.cols, s.rows); }});
    list.push_back({"geometry/filter-rectangles", true, FilterRectangles});
    list.push_back({"geometry/aspects", true, [](ScenarioCheck& check) { Aspects(check, {1}); }});
    list.push_back({"geometry/aspects-large", false, [](ScenarioCheck& check) { Aspects(check, {6, 13}); }});

    list.push_back({"host/no-scripting", true, NoScripting});
    list.push_back({"host/no-property-services", true, [](ScenarioCheck& c) { MissingService(c, true); }});
    list.push_back({"host/no-aux-services", true, [](ScenarioCheck& c) { MissingService(c, false); }});
    list.push_back({"host/silent-get-property", true, SilentGetProperty});
    list.push_back({"host/no-capability", true, NoCapability});
    list.push_back({"host/selection", true, Selections});
    list.push_back({"host/layer-planes", true, LayerPlanes});
    list.push_back({"host/interpolation", true, Interpolations});
    list.push_back({"host/memory-limit-zero", true, NoMemory});

    // These vectors are copied into their lambdas, since they are gone once the list is returned.
    const std::vector<int16_t> extremes = {-32768, -1, 0, 32767};
    const std::vector<int16_t> many = {-32768, -32767, -1000, -101, -57, -1, 0, 1, 2, 3, 21, 57, 101, 1000, 32767};
    list.push_back({"data/random-parameters", true, [](ScenarioCheck& c) { RandomParameters(c, 8, 1); }});
    list.push_back({"data/random-parameters-many", false, [](ScenarioCheck& c) { RandomParameters(c, 120, 2); }});
    list.push_back({"data/damaged-block", true, [=](ScenarioCheck& c) { DamagedBlock(c, extremes, 0); }});
    list.push_back({"data/damaged-block-many", false, [=](ScenarioCheck& c) { DamagedBlock(c, many, 60); }});
    list.push_back({"data/scripts", true, Scripts});
    list.push_back({"data/random-scripts", true, [](ScenarioCheck& c) { RandomScripts(c, 12, 3); }});
    list.push_back({"data/random-scripts-many", false, [](ScenarioCheck& c) { RandomScripts(c, 300, 4); }});
    return list;
}

}  // namespace

bool ScenarioCheck::Expect(bool ok, const std::string& what) {
    if (!ok) report_.failures.push_back(what);
    return ok;
}

std::string ScenarioReport::Summary() const {
    if (failures.empty()) return "passed";
    // Three failures read as the first one followed by "(and 2 more)".
    std::string text = failures.front();
    if (failures.size() > 1) text += " (and " + std::to_string(failures.size() - 1) + " more)";
    return text;
}

const std::vector<Scenario>& ValidationScenarios() {
    // Built on the first call and unchanged from then on, so the pointers FindScenario hands out
    // stay valid until the program ends.
    static const std::vector<Scenario> list = MakeScenarios();
    return list;
}

const Scenario* FindScenario(const std::string& name) {
    for (const Scenario& scenario : ValidationScenarios())
        if (scenario.name == name) return &scenario;
    return nullptr;
}

ScenarioReport RunScenario(const Scenario& scenario, EntryPoint entry) {
    ScenarioCheck check(entry);
    try {
        scenario.run(check);
    } catch (const std::exception& e) {
        // While the exception passes through the scenario its Host is destroyed, so a complaint
        // about leftover blocks stands before this text. What the scenario had recorded earlier is
        // kept too. A crash or a hang is not caught here.
        check.Expect(false, std::string("the host gave up: ") + e.what());
    }
    // A scenario left by an exception may not have reached its own disarming, and AbortAt leaves
    // the worker count at 1. Both settings belong to the process and would carry over into the
    // next scenario.
    SupportFailAllocation(0);
    SupportSetThreadCount(0);
    return check.Report();
}

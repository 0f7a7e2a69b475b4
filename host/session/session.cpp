/*
 * Runs a filter module over an image by calling its entry point with one selector after another,
 * and answers the callbacks it makes meanwhile. Run fills the parameter block, calls Parameters if
 * wanted, Prepare and Start, then delivers pixels and calls Continue until the module requests
 * nothing more, and ends with Finish. Output gathers in a pending image that replaces the result
 * only when the run succeeds. The callbacks take no session argument, so they find theirs through
 * a static pointer set for the length of each call. Stop requests are process-wide atomics, polled
 * between tiles and from the callbacks.
 */
#include "host/session/session.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <new>
#include <thread>

#include "boundary/result_codes.h"
#include "boundary/support.h"
#include "host/session/service_trace.h"

namespace {

// Stop requests since the last clear: Ctrl+C presses, and whether one that stops
// at once came; while deferred, the first press only ends a batch.
std::atomic<int32_t> stopRequests{0};
std::atomic<bool> stopAtOnce{false};
std::atomic<bool> stopDeferred{false};
std::atomic<int> stopSignal{0};  // the first request's; 0 before any

constexpr int16_t kHostFailure = -1;  // a refused request or property

// The active session and scripting for the length of one call into the module.
class ActiveScope {
public:
    // Remembers what was active before, so that a call made while another session is inside its
    // module puts the outer session back when it returns.
    ActiveScope(FilterSession** slot, FilterSession* session, HostScripting* scripting)
        : slot_(slot), previous_(*slot), previousScripting_(HostScripting::active) {
        *slot = session;
        HostScripting::active = scripting;
    }
    ~ActiveScope() {
        *slot_ = previous_;
        HostScripting::active = previousScripting_;
    }

private:
    FilterSession** slot_;
    FilterSession* previous_;
    HostScripting* previousScripting_;
};

PlaneRequest InputRequest(const FilterParamBlock& b) {
    return PlaneRequest{b.inputRect, b.inputFirstPlane, b.inputLastPlane, b.inputRate};
}
PlaneRequest OutputRequest(const FilterParamBlock& b) {
    // The output is requested at the input's rate.
    return PlaneRequest{b.outputRect, b.outputFirstPlane, b.outputLastPlane, b.inputRate};
}
PlaneRequest MaskRequest(const FilterParamBlock& b) {
    return PlaneRequest{b.maskRect, 0, 0, b.maskRate};
}

// A kept copy may stand in for a new request only if the rectangle, the planes and the rate all
// agree; a change in one of them changes the bytes or their layout.
bool SameRequest(const PlaneRequest& a, const PlaneRequest& b) {
    return a.rect.top == b.rect.top && a.rect.left == b.rect.left && a.rect.bottom == b.rect.bottom &&
           a.rect.right == b.rect.right && a.firstPlane == b.firstPlane &&
           a.lastPlane == b.lastPlane && a.rate == b.rate;
}

// Delivers one request, or nothing for an empty one. A copy of an unchanging
// image (input, selection) is kept while the same request comes again, so the
// tiles of a run share one copy of their input.
void DeliverOne(const PlaneRequest& request, const PlaneView& image, bool allowPointer,
                bool reusable, DeliveredCopy* copy, void** data, int32_t* stride) {
    if (RectIsEmpty(request.rect)) {
        // Marks the copy as unused, so it is neither matched by a later request nor committed as
        // output.
        copy->used = false;
        *data = nullptr;
        *stride = 0;
        return;
    }
    // Only the input and the mask come here as reusable; output pixels change between tiles and
    // are delivered anew. The stride is the width times the number of planes: 100 columns of
    // planes 0 to 2 give 300 bytes a row.
    if (reusable && copy->used && SameRequest(copy->request, request)) {
        *data = copy->bytes.data();
        *stride = (request.rect.right - request.rect.left) * (request.lastPlane - request.firstPlane + 1);
        return;
    }
    DeliverRequest(request, image, allowPointer, copy, data, stride);
}

// The wait of a slow host, in slices: a stop asked for meanwhile ends it at once
// (false), as a real host answers the user's stop during a long request.
bool SlowHostDelay(int delayMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs);
    for (;;) {
        if (HostStopRequested()) return false;
        const auto now = std::chrono::steady_clock::now();
        if (now >= end) return true;
        // The type is spelled out because std::min needs both arguments to have the same one. A
        // delay of 50 ms is slept as 20, 20 and at most 10, so a stop is noticed after about one
        // slice.
        const std::chrono::steady_clock::duration slice = std::chrono::milliseconds(20);
        std::this_thread::sleep_for(std::min(end - now, slice));
    }
}

}  // namespace

void RequestHostStop(int signal) {
    int none = 0;
    // The exchange succeeds only while the stored signal is 0, so the first request's signal is
    // kept as the cause. It is stored before the flags, so a thread that sees the stop also finds
    // its signal.
    stopSignal.compare_exchange_strong(none, signal);
    if (signal != kStopSignalInterrupt) stopAtOnce.store(true);
    stopRequests.fetch_add(1);
}
void ClearHostStop() {
    stopRequests.store(0);
    stopAtOnce.store(false);
    stopSignal.store(0);
}
// While deferred, one press gives 1 > 1, which is false, and the second gives 2 > 1, which stops.
// A signal other than the interrupt sets stopAtOnce and passes over the deferral. HostStopPending
// reports the first press in either case.
bool HostStopRequested() { return stopAtOnce.load() || stopRequests.load() > (stopDeferred.load() ? 1 : 0); }
void DeferFirstHostStop(bool defer) { stopDeferred.store(defer); }
bool HostStopPending() { return stopRequests.load() > 0; }

int HostStopSignal() {
    const int signal = stopSignal.load();
    return signal > 0 ? signal : kStopSignalInterrupt;
}

std::string HostStopCause() {
    // Linux's names, which the signals come by under wine.
    static const char* const kNames[] = {"",     "HUP",  "INT",  "QUIT", "ILL",    "TRAP", "ABRT", "BUS",
                                         "FPE",  "KILL", "USR1", "SEGV", "USR2",   "PIPE", "ALRM", "TERM",
                                         "STKFLT", "CHLD", "CONT", "STOP", "TSTP", "TTIN", "TTOU", "URG",
                                         "XCPU", "XFSZ", "VTALRM", "PROF", "WINCH", "IO",  "PWR",  "SYS"};
    const int signal = HostStopSignal();
    if (signal == kStopSignalInterrupt) return "the user";
    // The table is indexed by signal number: 15 gives "SIGTERM". A number beyond the table, such
    // as 40, falls through to "signal 40".
    if (signal > 0 && signal < int(sizeof kNames / sizeof kNames[0])) return std::string("SIG") + kNames[signal];
    return "signal " + std::to_string(signal);
}

// The shell's convention for a process ended by a signal: 15 gives 143.
int HostStopStatus() { return 128 + HostStopSignal(); }

FilterSession* FilterSession::active_ = nullptr;

// The host's callbacks: each reaches the session of the run in progress.
struct FilterSession::Callbacks {
    static uint8_t Abort() {
        FilterSession* s = active_;
        if (s) {
            const int32_t test = ++s->abortTests_;
            // Once the chosen test is reached, each later one answers true as well: with
            // abortAtTest 3, the first two tests see only real stop requests.
            if (s->faults_.abortAtTest > 0 && test >= s->faults_.abortAtTest) return true;
        }
        return HostStopRequested();
    }

    static void Progress(int32_t done, int32_t total) {
        FilterSession* s = active_;
        if (s && s->options_.progress) s->options_.progress(done, total);
    }

    // Delivers what the module's preview asks for: scratch that never reaches the
    // result.
    static int16_t AdvanceState() {
        FilterSession* s = active_;
        if (!s) return kHostFailure;
        const int calls = ++s->advanceStateCalls_;
        TraceAdvanceState(s->block_);
        // The hook runs before the stop is tested, so a stop requested from inside it cancels this
        // same call.
        if (s->faults_.beforeAdvanceState) s->faults_.beforeAdvanceState(s->block_);
        // The user asked to stop while the preview was computed: the dialog ends.
        if (HostStopRequested()) return resultCancelled;
        // From the chosen call on, the fixed answer is returned and nothing is delivered. With
        // advanceStateAnswerFrom 2, the first call is served normally and the second already gets
        // the answer.
        if (s->options_.advanceStateAnswerFrom > 0 && calls >= s->options_.advanceStateAnswerFrom)
            return s->options_.advanceStateAnswer;
        // A slow host, for seeing how the preview gives way while it renders.
        if (s->options_.previewDelayMs > 0 && !RectIsEmpty(s->block_.outputRect) &&
            !SlowHostDelay(s->options_.previewDelayMs))
            return resultCancelled;
        std::string reason;
        const int16_t code = s->Deliver(true, &reason);
        // Only the first refusal is kept, for Run to report as refusedPreviewRequest. Running out
        // of memory has a code of its own and is not recorded as a refusal.
        if (code == kHostFailure && s->refused_.empty()) s->refused_ = reason;
        return code;
    }

    static int16_t Display(const PixelMap* source, const PixelMapRect* sourceRect, int32_t dstRow,
                           int32_t dstCol, void* deviceContext) {
        FilterSession* s = active_;
        if (!s || !s->options_.displayProc) return kHostFailure;
        if (sourceRect) TraceDisplay(*sourceRect, dstRow, dstCol);
        return s->options_.displayProc(source, sourceRect, dstRow, dstCol, deviceContext);
    }

    static int16_t GetProperty(uint32_t signature, uint32_t key, int32_t index, int32_t* value,
                               void** complexValue) {
        (void)complexValue;
        FilterSession* s = active_;
        // One property is known here, at index 0; other queries are refused, and so is this one
        // when the options say not to answer it.
        if (!s || signature != kHostSignature || key != kPropInterpolation || index != 0 || !value)
            return kHostFailure;
        if (!s->options_.answerInterpolation) return kHostFailure;
        *value = s->options_.interpolation;
        return 0;
    }

    static int16_t SetProperty(uint32_t signature, uint32_t key, int32_t index, int32_t value,
                               void* complexValue) {
        (void)complexValue;
        FilterSession* s = active_;
        if (!s || signature != kHostSignature || key != kPropWatchSuspension || index != 0)
            return kHostFailure;
        s->watchValues_.push_back(value);
        return 0;
    }
};

FilterSession::FilterSession(EntryPoint entry, HostImage image, const SessionOptions& options)
    : entry_(entry), options_(options), source_(std::move(image)) {
    // A negative count is taken as zero, so asking for 2 layer masks and -1 inverted masks adds
    // just the two.
    if (options.addLayerMasks > 0 || options.addInvertedMasks > 0)
        source_ = WithMaskPlanes(source_, std::max<int16_t>(options.addLayerMasks, 0),
                                 std::max<int16_t>(options.addInvertedMasks, 0));
    properties_.getProperty = Callbacks::GetProperty;
    properties_.setProperty = Callbacks::SetProperty;
    platform_.hostWindow = options.hostWindow;
}

FilterSession::~FilterSession() {
    // SetUpBlock carries the parameter handle from run to run, and the data slot is passed to
    // every call, so both are released only when the session ends.
    if (block_.paramHandle) DisposeHandle(block_.paramHandle);
    if (dataSlot_) DisposePtr(reinterpret_cast<Ptr>(dataSlot_));
}

void FilterSession::ReplaceSource(HostImage image) {
    // A copy under way works on the images replaced below, so it has to end first. The selection
    // is dropped because its size was checked against the old image.
    FinishPendingCopy();
    source_ = std::move(image);
    result_ = HostImage();
    pending_ = HostImage();
    pendingLive_ = false;
    selection_.clear();
    recorded_.reset();
}

bool FilterSession::SetSelection(std::vector<uint8_t> mask) {
    // An empty mask means no selection. Any other must have one byte per pixel, 60000 for 200 rows
    // of 300 columns; a refused mask leaves the earlier selection in place.
    if (!mask.empty() && mask.size() != size_t(source_.rows) * size_t(source_.cols)) return false;
    selection_ = std::move(mask);
    return true;
}

int16_t FilterSession::Step(int16_t selector) { return Call(selector, &block_); }

int16_t FilterSession::About() {
    // About has its own block, so showing it leaves the block of the runs as it was.
    aboutBlock_.platformData = &platform_;
    return Call(selectorAbout, &aboutBlock_);
}

int16_t FilterSession::Call(int16_t selector, void* block) {
    ActiveScope scope(&active_, this, &scripting_);
    // Starts at 0, so a selector for which the module writes no result counts as a success.
    int16_t result = 0;
    entry_(selector, block, &dataSlot_, &result);
    return result;
}

void FilterSession::SetUpBlock(const RunRequest& request) {
    // Only the parameter handle survives the reset, which is how settings from an earlier run
    // reach this one. Everything else, including the requests left by that run, starts from the
    // block's defaults.
    const Handle kept = block_.paramHandle;
    block_ = FilterParamBlock{};
    FilterParamBlock& b = block_;
    b.abortProc = Callbacks::Abort;
    b.progressProc = Callbacks::Progress;
    b.paramHandle = kept;
    b.imageRows = int16_t(source_.rows);
    b.imageCols = int16_t(source_.cols);
    b.imagePlanes = source_.colorPlanes;
    // A second copy is kept outside the block, which the module can write to;
    // BlendThroughSelection uses that copy.
    b.filterRect = filterRect_ = RectIsEmpty(request.filterRect)
                                     ? HostRect{0, 0, int16_t(source_.rows), int16_t(source_.cols)}
                                     : request.filterRect;
    b.memoryLimit = options_.memoryLimit;
    b.hostHandlesExtras = options_.hostHandlesExtras;
    b.hasMask = !selection_.empty();
    b.hostBlendsMask = true;  // the module clears it when it weights the effect itself
    b.imageMode = source_.Mode();
    b.platformData = &platform_;
    b.displayProc = options_.displayProc ? Callbacks::Display : nullptr;
    b.scripting = options_.scripting ? scripting_.Params() : nullptr;
    b.advanceStateProc = options_.advanceState ? Callbacks::AdvanceState : nullptr;
    b.hostCapability = options_.hostCapability;
    b.inputRate = kFixedOne;
    b.maskRate = kFixedOne;
    b.inputColorPlanes = b.outputColorPlanes = source_.colorPlanes;
    b.inputTransparencyPlanes = b.outputTransparencyPlanes = source_.transparencyPlanes;
    b.inputLayerMasks = b.outputLayerMasks = source_.layerMasks;
    b.inputInvertedMasks = b.outputInvertedMasks = source_.invertedMasks;
    // Makes the input announce fewer masks than the output. With 2 layer masks and 1 withheld, the
    // input shows 1 and the output still 2; the minimum keeps the count from going below zero.
    const int16_t withheld = std::max<int16_t>(options_.inputMasksWithheld, 0);
    b.inputLayerMasks = int16_t(b.inputLayerMasks - std::min(withheld, b.inputLayerMasks));
    b.inputInvertedMasks = int16_t(b.inputInvertedMasks - std::min(withheld, b.inputInvertedMasks));
    b.auxServices = options_.auxServices ? auxServices_ : nullptr;
    b.propertyServices = options_.propertyServices ? &properties_ : nullptr;
    b.scriptingServices = nullptr;

    if (request.play)
        scripting_.Play(request.script, request.playMode);
    else
        scripting_.StopPlaying();
}

bool FilterSession::RequestsEmpty() const {
    // Without a selection no mask is delivered, so a mask rectangle left in the block must not
    // keep Run's loop going.
    return RectIsEmpty(block_.inputRect) && RectIsEmpty(block_.outputRect) &&
           (selection_.empty() || RectIsEmpty(block_.maskRect));
}

// The pending image starts as a full copy of the current result, so pixels that the module never
// writes keep their old values. A copy begun early is completed here; otherwise the whole image is
// copied now.
void FilterSession::StartPendingOutput() {
    if (pendingLive_) return;
    if (pendingCopy_)
        FinishPendingCopy();
    else
        CopyImage(Result(), &pending_);
    pendingLive_ = true;
}

void FilterSession::BeginPendingOutput() {
    if (pendingLive_ || pendingCopy_) return;
    try {
        pendingCopy_ = BeginImageCopy(Result(), &pending_);
    } catch (const std::bad_alloc&) {
        // Running out of memory is not an error yet: pendingCopy_ stays null, so
        // StartPendingOutput copies again when output is really requested, and a failure there is
        // reported by Deliver.
        pending_ = HostImage();
    }
}

// StartPendingOutput uses pending_ right after this call, so releasing the copy object has to
// leave the image complete.
void FilterSession::FinishPendingCopy() { pendingCopy_.reset(); }

PlaneView FilterSession::OutputView() {
    // The pending image while a run has one, else the last result, else the source when nothing
    // has been produced yet.
    HostImage& output = pendingLive_ ? pending_ : !result_.pixels.empty() ? result_ : source_;
    return PlaneView{output.pixels.data(), output.rows, output.cols, output.Planes()};
}

int16_t FilterSession::Deliver(bool preview, std::string* error) {
    FilterParamBlock& b = block_;
    const PlaneRequest input = InputRequest(b), output = OutputRequest(b), mask = MaskRequest(b);
    const PlaneView sourceView = SourceView();
    // The mask is delivered when the host has a selection, whatever the block says.
    const bool hasMask = !selection_.empty();
    PlaneView maskView{selection_.data(), source_.rows, source_.cols, 1};
    // All requests are checked before the first is delivered, so a refused one leaves the data
    // pointers unchanged. The output is checked against the source view because both images have
    // the same size and planes.
    if (!CheckRequest("input", input, sourceView, error) ||
        !CheckRequest("output", output, sourceView, error) ||
        (hasMask && !CheckRequest("mask", mask, maskView, error)))
        return kHostFailure;

    // Preview and final run keep separate copies, so scratch written by the preview cannot land in
    // the output copy that Run commits.
    DeliveredCopy& inCopy = preview ? previewInput_ : finalInput_;
    DeliveredCopy& outCopy = preview ? previewOutput_ : finalOutput_;
    DeliveredCopy& maskCopy = preview ? previewMask_ : finalMask_;
    try {
        DeliverOne(input, sourceView, true, true, &inCopy, &b.inputData, &b.inputStride);
        // The final run's first output request starts its pending output; the
        // preview may see the result (or the source) until then.
        if (!preview && !RectIsEmpty(output.rect)) StartPendingOutput();
        // Taken only after StartPendingOutput, which changes the image that OutputView returns; a
        // view taken earlier would point at the old result.
        const PlaneView outputView = RectIsEmpty(output.rect) ? PlaneView{} : OutputView();
        // The preview's output is always a copy: what it writes is scratch.
        DeliverOne(output, outputView, !preview, false, &outCopy, &b.outputData, &b.outputStride);
        if (hasMask) DeliverOne(mask, maskView, true, true, &maskCopy, &b.maskData, &b.maskStride);
    } catch (const std::bad_alloc&) {
        *error = "not enough memory to deliver the requested pixels";
        return resultOutOfMemory;
    }
    return 0;
}

void FilterSession::BlendThroughSelection() {
    // Skipped when the module cleared hostBlendsMask, since the effect would otherwise be weighted
    // by the selection twice, and when no output was ever requested.
    if (selection_.empty() || !block_.hostBlendsMask || !pendingLive_) return;
    // Still the image from before this run, because Run swaps the pending one in only after this
    // call.
    const HostImage& before = Result();
    // The filter rectangle as the host set it (whatever the module wrote), in the image.
    const HostRect& r = filterRect_;
    // The rectangle is clipped to the image: in one of 800 rows, a top of -5 becomes 0 and a
    // bottom of 1000 becomes 800.
    const int32_t top = std::max<int32_t>(r.top, 0), bottom = std::min<int32_t>(r.bottom, source_.rows);
    const int32_t left = std::max<int32_t>(r.left, 0), right = std::min<int32_t>(r.right, source_.cols);
    const int planes = pending_.Planes();
    for (int32_t row = top; row < bottom; ++row) {
        for (int32_t col = left; col < right; ++col) {
            const uint8_t m = selection_[size_t(row) * size_t(source_.cols) + size_t(col)];
            uint8_t* out = pending_.PixelAt(row, col);
            const uint8_t* old = before.PixelAt(row, col);
            for (int k = 0; k < planes; ++k) out[k] = BlendByte(old[k], out[k], m);
        }
    }
}

RunOutcome FilterSession::Run(const RunRequest& request) {
    RunOutcome outcome;
    SetUpBlock(request);
    pendingLive_ = false;
    refused_.clear();
    abortTests_ = 0;
    advanceStateCalls_ = 0;
    for (DeliveredCopy* copy : {&finalInput_, &finalOutput_, &finalMask_, &previewInput_,
                                &previewOutput_, &previewMask_})
        *copy = DeliveredCopy();

    bool ended = false;  // the step hook ended the run
    // Calls one selector and notes the first failure only; a later failing Finish still shows in
    // finishResult but does not replace the earlier cause. After the hook has ended the run no
    // selector is called any more, Finish included.
    auto step = [&](int16_t selector) {
        if (ended) return false;
        if (faults_.beforeStep && faults_.beforeStep(*this, selector) == StepAction::EndRun) {
            ended = true;
            if (outcome.Succeeded()) outcome.hostError = "the host ended the run before a step";
            return false;
        }
        const int16_t result = Call(selector, &block_);
        if (selector == selectorFinish) {
            outcome.finished = true;
            outcome.finishResult = result;
        }
        if (result != 0 && outcome.Succeeded()) {
            outcome.result = result;
            outcome.selector = selector;
        }
        return result == 0;
    };

    // The order of the tests is the order of the calls: a failed or cancelled Parameters keeps
    // Prepare from running.
    const bool prepared = (!request.parameters || step(selectorParameters)) && step(selectorPrepare);
    if (prepared) {
        // Without the dialog, Start requests the first tile: its output image is
        // copied while the module starts.
        if (!request.parameters && request.playMode == 0) BeginPendingOutput();
        if (step(selectorStart)) {
            // Start leaves the first requests in the block and each Continue the next ones. A
            // module with two tiles gets Deliver, Continue, Deliver, Continue, and ends the loop
            // by leaving its rectangles empty.
            while (!RequestsEmpty()) {
                if (HostStopRequested()) {
                    outcome.hostError = "stopped by " + HostStopCause();
                    break;
                }
                const int16_t delivered = Deliver(false, &outcome.hostError);
                if (delivered != 0) {
                    // Deliver has already put its reason into hostError, and a refusal gets this
                    // sentence in front of it. An out-of-memory message stays as it is.
                    if (delivered == kHostFailure)
                        outcome.hostError = "the filter asked for pixels the image does not have: " +
                                            outcome.hostError;
                    break;
                }
                const bool continued = step(selectorContinue);
                // The module wrote into a copy, which goes back into the pending image before the
                // next Deliver reuses it. By now Continue has put the next request into the block,
                // so the commit works from the copy and not from the block.
                if (finalOutput_.used) CommitCopy(finalOutput_, OutputView());
                if (!continued) break;
            }
        }
    }
    // Finish lets the module release what Start set up, whatever happened since.
    if (prepared || faults_.finishAlways) step(selectorFinish);
    // Needed even when no output was requested: a copy begun before Start must not go on past the
    // run.
    FinishPendingCopy();

    outcome.stoppedByUser = HostStopRequested() ||
                            (faults_.abortAtTest > 0 && abortTests_ >= faults_.abortAtTest);
    outcome.refusedPreviewRequest = refused_;
    ScriptDescriptor recorded;
    // Taken after a failed run too, so that its descriptor is forgotten, but kept below only when
    // the run succeeded.
    const bool hasRecord = scripting_.TakeRecorded(&recorded);
    if (outcome.Succeeded()) {
        // Must come before the swap, as it blends the pending image with the old result. After a
        // failure neither step runs, and the previous result and its recording stay.
        BlendThroughSelection();
        // The old result's storage is kept for the next run's output: a new block of
        // an image's size costs a page fault per page when it is first written.
        if (pendingLive_) std::swap(result_, pending_);
        // A successful run that recorded nothing leaves no recording, so an older one is not taken
        // for this run's.
        recorded_.reset();
        if (hasRecord) recorded_ = std::move(recorded);
    }
    pendingLive_ = false;
    for (DeliveredCopy* copy : {&finalInput_, &finalOutput_, &finalMask_, &previewInput_,
                                &previewOutput_, &previewMask_})
        *copy = DeliveredCopy();
    // The copies these may point into were just released.
    block_.inputData = block_.outputData = block_.maskData = nullptr;
    return outcome;
}

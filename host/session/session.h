// The filter session: one image, one filter module, and the host's side of every
// run: the filter block and its tables, the callbacks, the request protocol and
// the result. The module is driven through a plain entry-point pointer, so the
// real module (linked or loaded) and test fakes are driven alike.
//
// The source image is never written: every input is read from it. A run writes
// into a pending output that starts as a copy of the result; only a run whose
// steps all succeeded replaces the result with it. The storage of the result it
// replaced is kept for the next run's output, so that repeated runs need no new
// memory: a session holds up to three images (source, result, that storage).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "boundary/host_block.h"
#include "host/images/image.h"
#include "host/images/parallel_copy.h"
#include "host/session/requests.h"
#include "host/session/scripting.h"

// The module's entry point: selector, block, data slot, result cell.
typedef void (*EntryPoint)(int16_t selector, void* block, intptr_t* dataSlot, int16_t* result);

// Host progress display: pixels done of total; called from the module's worker 0.
typedef void (*ProgressSink)(int32_t done, int32_t total);

class FilterSession;

// What Run does with the step it is about to call.
enum class StepAction { Proceed, EndRun };
// Called by Run before each step, on the host's thread; it may make calls of its
// own (FilterSession::Step) and may end the run there: the step is not called,
// nor Finish after it.
typedef std::function<StepAction(FilterSession& session, int16_t selector)> StepHook;

struct SessionOptions {
    int32_t interpolation = kDefaultInterpolation;  // the "intp" answer
    bool answerInterpolation = true;   // false: getProperty writes nothing
    int32_t memoryLimit = 256 << 20;   // bytes
    bool hostHandlesExtras = false;
    int16_t addLayerMasks = 0;         // layer-mask planes added to the image (255: shown)
    int16_t addInvertedMasks = 0;      // inverted-mask planes added to the image (0: shown)
    int16_t inputMasksWithheld = 0;    // of each kind of mask, this many are announced for the
                                       // output only (a host whose input and output disagree)
    bool scripting = true;             // false: no ScriptingParams
    bool propertyServices = true;
    bool auxServices = true;
    int8_t hostCapability = 1;
    bool advanceState = true;          // false: no advanceStateProc
    int16_t advanceStateAnswer = 0;    // advanceStateProc answers this instead of delivering ...
    int32_t advanceStateAnswerFrom = 0;  // ... from this call of a run on (0: never)
    int32_t previewDelayMs = 0;        // a slow host: each preview request with output rows waits
    DisplayProc displayProc = nullptr; // null: none offered
    uint32_t hostWindow = 0;           // owner of the module's dialogs
    ProgressSink progress = nullptr;
};

// Faults and hooks a test host or a benchmark brings into its runs (the
// validator's scenarios, the preview's benchmark); a user's run has none.
struct FaultPlan {
    int32_t abortAtTest = 0;    // the abort test answers true from this call of a run on (0: never)
    bool finishAlways = false;  // Finish follows a failed Parameters or Prepare too
    StepHook beforeStep;        // empty: every step proceeds
    // Called at each advanceStateProc call with the module's requests, before
    // anything is delivered; on the module's thread, inside its call.
    std::function<void(const FilterParamBlock& block)> beforeAdvanceState;
};

struct RunRequest {
    HostRect filterRect{};  // empty: the whole image
    bool parameters = false;  // call Parameters first (the user is to see the dialog)
    bool play = false;        // play `script` (play mode 1 shows the dialog)
    ScriptDescriptor script;
    int16_t playMode = 0;
};

struct RunOutcome {
    int16_t result = 0;       // the first nonzero result of a step
    int16_t selector = -1;    // the step that reported it
    std::string hostError;    // why the host ended the run itself (an invalid request, ...)
    bool stoppedByUser = false;  // the user asked to stop during the run
    std::string refusedPreviewRequest;  // the first request advanceStateProc refused
    bool finished = false;    // Finish was called
    int16_t finishResult = 0;  // and answered this
    bool Succeeded() const { return result == 0 && hostError.empty(); }
};

// Stop requests, safe from any thread. Ctrl+C (SIGINT, kStopSignalInterrupt)
// asks to stop; while a batch defers it (DeferFirstHostStop) the first one only
// ends the batch after the file in progress, and a second one stops that file
// too. Any other signal (SIGTERM, SIGHUP, ...) asks to stop at once. The host's
// abort test answers true once a stop is due.
constexpr int kStopSignalHangUp = 1, kStopSignalInterrupt = 2, kStopSignalTerminate = 15;
void RequestHostStop(int signal = kStopSignalInterrupt);
void ClearHostStop();
bool HostStopRequested();
void DeferFirstHostStop(bool defer);
// Whether any request came (a batch then starts no other file).
bool HostStopPending();
// The signal of the first request (SIGINT before any), in words for a message
// ("the user" for Ctrl+C, "SIGTERM"), and the exit status of a command it stopped:
// 128 + the signal, as a shell reports a program the signal ended.
int HostStopSignal();
std::string HostStopCause();
int HostStopStatus();

class FilterSession {
public:
    // `image` becomes the session's source (with the optional mask planes added).
    FilterSession(EntryPoint entry, HostImage image, const SessionOptions& options);
    // Releases the parameter handle and the module's record (both are blocks of
    // the support library, which the module allocates everything from).
    ~FilterSession();
    FilterSession(const FilterSession&) = delete;
    FilterSession& operator=(const FilterSession&) = delete;

    // The selection: one byte per image pixel, 0 unselected. False when its size
    // is not the image's. An empty selection removes it.
    bool SetSelection(std::vector<uint8_t> mask);

    // Parameters (when asked), Prepare, Start, Continue until all requests are
    // empty, Finish. The first failure ends the run; Finish follows a failed Start
    // or Continue. The result changes only when the run succeeded.
    RunOutcome Run(const RunRequest& request);
    // Makes `image` the source of the runs from now on, as a host does when the
    // user turns to another document: the result, the kept output storage and the
    // selection go; the parameter handle and the module's record stay. An empty
    // image leaves the session holding no image at all. Masks are not added.
    void ReplaceSource(HostImage image);
    // The options of the runs from now on (the planes the constructor added stay).
    void SetOptions(const SessionOptions& options) { options_ = options; }
    // The faults of the runs from now on (none at first).
    void SetFaultPlan(const FaultPlan& faults) { faults_ = faults; }

    // One call with the filter block as it stands (inside a run, as Run left it
    // before the step in progress). Returns the step's result.
    int16_t Step(int16_t selector);
    // The About step, with an About block naming the host window.
    int16_t About();
    // Calls of the abort test in the last run (or the one in progress).
    int32_t AbortTests() const { return abortTests_; }

    const HostImage& Source() const { return source_; }
    const HostImage& Result() const { return result_.pixels.empty() ? source_ : result_; }
    // Moves Result() out, for a host that needs nothing else of the session: it is
    // left without images, to be destroyed.
    HostImage TakeResult() { return std::move(result_.pixels.empty() ? source_ : result_); }
    // What the last successful run recorded at Finish.
    const std::optional<ScriptDescriptor>& Recorded() const { return recorded_; }
    // Every "wtch" value the module set, in order.
    const std::vector<int32_t>& WatchValues() const { return watchValues_; }
    // Calls of advanceStateProc in the last run (or the one in progress).
    int AdvanceStateCalls() const { return advanceStateCalls_; }

    FilterParamBlock& Block() { return block_; }
    intptr_t DataSlot() const { return dataSlot_; }

    // The session whose run is in progress (callbacks take no context).
    static FilterSession* Active() { return active_; }

private:
    struct Callbacks;
    friend struct Callbacks;

    int16_t Call(int16_t selector, void* block);
    void SetUpBlock(const RunRequest& request);
    bool RequestsEmpty() const;
    // Delivers every current request. 0, -1 for a refused request (reason in
    // *error), -108 when memory is short.
    int16_t Deliver(bool preview, std::string* error);
    void BlendThroughSelection();
    PlaneView SourceView() { return PlaneView{source_.pixels.data(), source_.rows, source_.cols, source_.Planes()}; }
    // Makes the run's pending output, a copy of the result, unless the run has it;
    // finishes the copy begun for it, if any.
    void StartPendingOutput();
    // Begins that copy on the copy's threads, so that it is made while the module
    // starts. Nothing when memory is short: StartPendingOutput then makes it (and
    // reports the shortage).
    void BeginPendingOutput();
    // Waits until no begun copy writes pending_.
    void FinishPendingCopy();
    // Where output requests are served: the pending output once the run has one,
    // else the result (the preview reads it only through copies).
    PlaneView OutputView();

    EntryPoint entry_;
    SessionOptions options_;
    FaultPlan faults_;
    HostImage source_;
    HostImage result_;   // empty: the result is still the source
    // The run's output, from its first final delivery on (pendingLive_). Between
    // runs it holds the result before last, whose storage, already of the image's
    // size, takes the next run's output without being allocated or cleared again.
    HostImage pending_;
    bool pendingLive_ = false;
    std::unique_ptr<BegunCopy> pendingCopy_;  // writing pending_; declared after it, ended before
    std::vector<uint8_t> selection_;
    HostRect filterRect_{};  // the run's filter rectangle, as the host set it

    FilterParamBlock block_{};
    PropertyServices properties_{};
    PlatformData platform_{};
    HostScripting scripting_;
    int32_t auxServices_[16] = {};  // present, never called
    intptr_t dataSlot_ = 0;

    // Copies delivered in place of pointers: the final run's (output copies are
    // committed after each Continue) and the preview's (scratch, never committed).
    DeliveredCopy finalInput_, finalOutput_, finalMask_;
    DeliveredCopy previewInput_, previewOutput_, previewMask_;
    std::string refused_;
    std::optional<ScriptDescriptor> recorded_;
    std::vector<int32_t> watchValues_;
    int advanceStateCalls_ = 0;
    std::atomic<int32_t> abortTests_{0};
    AboutParamBlock aboutBlock_{};

    static FilterSession* active_;
};

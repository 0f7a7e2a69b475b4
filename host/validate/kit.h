// What every group of the validator's scenarios uses: the module's parameters as
// a host sees them, test pictures and selections, repeatable numbers, and Host,
// one session of a scenario with the checks every session makes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/session/session.h"
#include "host/validate/scenarios.h"

namespace validation {

// --- The module's parameters as a host sees them -------------------------------

// The parameter block the host keeps for the module: Amount, Ridges and Type as
// int16 at offsets 0, 2 and 4.
struct StoredParameters {
    int16_t amount, ridges, type;
};

StoredParameters ReadStored(Handle handle);
void WriteStored(Handle handle, const StoredParameters& p);
std::string Text(const StoredParameters& p);

ScriptItem Integer(uint32_t key, int32_t value);
ScriptItem Code(uint32_t key, uint32_t code);
// The three keys; `style` indexes kStyleTerms.
ScriptDescriptor Parameters(int32_t amount, int32_t ridges, int style);
// A run that plays `script` without the dialog (play mode 0).
RunRequest Playing(ScriptDescriptor script, HostRect rect = HostRect{});

// --- Images, selections and numbers ----------------------------------------------

// Bytes that change in every direction, so that any move of a pixel shows.
HostImage PatternImage(int32_t rows, int32_t cols, int16_t colour = 3, int16_t alpha = 0);
// Unselected left of `firstSelected`, then a ramp up to fully selected.
std::vector<uint8_t> RampSelection(int32_t rows, int32_t cols, int32_t firstSelected);

// The same numbers in every build (splitmix64).
class Numbers {
public:
    explicit Numbers(uint64_t seed) : state_(seed) {}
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

HostRect WholeImage(const HostImage& image);
bool Inside(const HostRect& rect, int32_t r, int32_t c);

// Pixels that differ between two images of one shape, inside `rect` and outside it.
struct Changes {
    size_t inside = 0;
    size_t outside = 0;
};
Changes Compare(const HostImage& a, const HostImage& b, const HostRect& rect);

// "success", or the result and step and the host's reason.
std::string Describe(const RunOutcome& outcome);
// The value `key` was recorded with, or nothing.
std::optional<int32_t> RecordedValue(const FilterSession& session, uint32_t key);

// --- One session of a scenario ----------------------------------------------------

// A host session and the checks every session of a scenario makes: a finished
// run leaves the library holding only what the host keeps, the module answers a
// clean run afterwards, and closing the session returns every block.
class Host {
public:
    Host(ScenarioCheck& check, HostImage image, const SessionOptions& options = SessionOptions(),
         const FaultPlan& faults = FaultPlan());
    Host(ScenarioCheck& check, HostImage image, const FaultPlan& faults)
        : Host(check, std::move(image), SessionOptions(), faults) {}
    ~Host() { Close(); }
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    FilterSession* operator->() { return &*session_; }
    FilterSession& Session() { return *session_; }

    // What the host keeps between runs: the module's record and parameter block.
    int32_t KeptBlocks();

    void ExpectNothingHeld(const std::string& when);
    bool ExpectSuccess(const RunOutcome& outcome, const std::string& what);
    RunOutcome ExpectRun(const RunRequest& request, const std::string& what);
    // The run ends with `code` at step `selector`.
    bool ExpectFailure(const RunOutcome& outcome, int16_t code, int16_t selector, const std::string& what);
    // The run was finished, and Finish succeeded.
    void ExpectFinished(const RunOutcome& outcome, const std::string& after);
    // With a well-behaved host, a small plain run in the same session succeeds:
    // no script, no dialog, the parameters the block holds.
    void ExpectAnswersLater(const std::string& when);

    void Close();

private:
    ScenarioCheck& check_;
    int32_t startBlocks_;
    std::optional<FilterSession> session_;
};

// A step hook that notes what the block requests when Finish is called.
struct FinishWatch {
    bool reached = false;
    bool requestsEmpty = false;

    StepHook Hook();
};

}  // namespace validation

// A small in-process host for the module's tests: a filter parameter block over an
// image held in memory, callbacks that record what they were asked, and scripting
// records over a list of keys. It delivers rate-1 requests only, which is all the
// final run makes.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "boundary/entry.h"
#include "boundary/filter_globals.h"
#include "params/params.h"

namespace fakehost {

struct ScriptItem {
    uint32_t key;
    bool enumerated;
    int32_t value;  // an integer, or a four-character code
};

// What the host's callbacks saw.
struct Record {
    int progressCalls = 0;
    int32_t lastDone = 0, lastTotal = 0;
    int abortCalls = 0;
    int abortAtCall = 0;  // abortProc answers true from this call on (0: never)
    std::vector<uint32_t> propertiesAsked;
    std::vector<int32_t> pinnedRanges;  // min, max pairs asked by getPinnedInteger
    std::vector<ScriptItem> recorded;
    int16_t failPut[3] = {0, 0, 0};  // results of putInteger (Amnt, NmbR) and putEnumerated
    bool readerWritesNothing = false;
};

class Host {
public:
    // An RGB image with a deterministic pattern; the filter rectangle is the whole image.
    Host(int rows, int cols, int planes = 3);
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // Calls ENTRYPOINT1 with this host's block and data slot; returns the result.
    int16_t Call(int16_t selector);
    // Creates the module's record, as the first call of any step does, with a
    // step number the module does not know: nothing else happens. Returns that
    // call's result, resultBadSelector.
    int16_t CreateRecord() { return Call(kUnknownSelector); }
    static constexpr int16_t kUnknownSelector = 6;
    // Prepare, Start, then Continue until the requests are empty (delivering each
    // tile), then Finish. Returns the first nonzero result, Finish's included.
    int16_t Run(bool withParameters = false);
    // Delivers the current request: pointers into the image and the result.
    void Deliver();

    void Play(std::vector<ScriptItem> items, int16_t playMode = 0);
    void SetIntp(int32_t value) { intp_ = value; answerIntp_ = true; }
    void LeaveIntpUnanswered() { answerIntp_ = false; }
    void SetMask(std::vector<uint8_t> mask);

    FilterGlobals* Globals() const { return reinterpret_cast<FilterGlobals*>(slot_); }
    ParamHandle* Params() const {
        return block.paramHandle ? reinterpret_cast<ParamHandle*>(*block.paramHandle) : nullptr;
    }
    bool RequestsEmpty() const;

    FilterParamBlock block{};
    PropertyServices properties{};
    ScriptingParams scripting{};
    DescriptorReader reader{};
    DescriptorWriter writer{};
    PlatformData platform{};
    int auxServices = 0;

    std::vector<uint8_t> source;  // the original image, never written
    std::vector<uint8_t> result;  // what the run wrote
    std::vector<uint8_t> mask;
    int rows, cols, planes;
    Record record;

    static Host* active;

private:
    friend struct Callbacks;
    intptr_t slot_ = 0;
    int32_t intp_ = 2;
    bool answerIntp_ = true;
    std::vector<ScriptItem> playing_;
    size_t next_ = 0;
    const ScriptItem* current_ = nullptr;
};

}  // namespace fakehost

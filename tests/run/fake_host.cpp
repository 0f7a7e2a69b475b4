/*
 * Plays the host's side of the filter protocol, so that tests can drive ENTRYPOINT1 and inspect
 * what it asked for. The constructor fills the parameter block with callbacks, image geometry and
 * service tables; Run then calls the selectors in order, and Deliver points the block at the areas
 * the filter requested. Callbacks reach their host through the static Host::active or through a
 * token that is the Host itself, and most of them log into its record. With one active pointer,
 * one host at a time can serve the callbacks that get no token.
 */
#include "tests/run/fake_host.h"

#include <cstdlib>

#include "gtest/gtest.h"

namespace fakehost {

Host* Host::active = nullptr;

struct Callbacks {
    static uint8_t Abort() {
        Record& r = Host::active->record;
        ++r.abortCalls;
        // The count was raised first, so abortAtCall = 3 answers no twice and yes from the third
        // call on; 0 turns aborting off.
        return r.abortAtCall != 0 && r.abortCalls >= r.abortAtCall;
    }
    static void Progress(int32_t done, int32_t total) {
        Record& r = Host::active->record;
        ++r.progressCalls;
        r.lastDone = done;
        r.lastTotal = total;
    }
    // Logs the key whether or not it is answered. An unanswered key still returns 0 and leaves
    // *value alone, so the caller keeps whatever it had there.
    static int16_t GetProperty(uint32_t, uint32_t key, int32_t, int32_t* value, void**) {
        Host* host = Host::active;
        host->record.propertiesAsked.push_back(key);
        if (key == kPropInterpolation && host->answerIntp_) *value = host->intp_;
        return 0;
    }
    static int16_t SetProperty(uint32_t, uint32_t key, int32_t, int32_t, void*) {
        Host::active->record.propertiesAsked.push_back(key);
        return 0;
    }

    // The descriptor Play stored is the host itself and doubles as the token. Rewinding here lets
    // a reopened reader replay the items from the first.
    static DescriptorToken OpenReader(Descriptor descriptor) {
        Host* host = static_cast<Host*>(descriptor);
        host->next_ = 0;
        host->current_ = nullptr;
        return host;
    }
    static int16_t CloseReader(DescriptorToken token) {
        static_cast<Host*>(token)->scripting.descriptor = nullptr;
        return 0;
    }
    static uint8_t NextKey(DescriptorToken token, uint32_t* key, int32_t*, int32_t*) {
        Host* host = static_cast<Host*>(token);
        if (host->next_ >= host->playing_.size()) return false;
        // Points into playing_, which Play replaces, so Play must not be called while a reader is
        // in use.
        host->current_ = &host->playing_[host->next_++];
        *key = host->current_->key;
        return true;
    }
    // Logs the bounds as a pair even when it then fails. A value of 150 with bounds 0 and 100
    // gives 100 and still returns 0; on -1 nothing is written.
    static int16_t GetPinnedInteger(DescriptorToken token, int32_t min, int32_t max, int32_t* value) {
        Host* host = static_cast<Host*>(token);
        host->record.pinnedRanges.push_back(min);
        host->record.pinnedRanges.push_back(max);
        if (!host->current_ || host->current_->enumerated) return -1;
        if (host->record.readerWritesNothing) return -1;
        const int32_t v = host->current_->value;
        *value = v < min ? min : v > max ? max : v;
        return 0;
    }
    static int16_t GetEnumerated(DescriptorToken token, uint32_t* value) {
        Host* host = static_cast<Host*>(token);
        if (!host->current_ || !host->current_->enumerated) return -1;
        if (host->record.readerWritesNothing) return -1;
        *value = uint32_t(host->current_->value);
        return 0;
    }

    static DescriptorToken OpenWriter() {
        Host::active->record.recorded.clear();
        return Host::active;
    }
    static int16_t CloseWriter(DescriptorToken token, Descriptor* result) {
        *result = token;
        return 0;
    }
    // The item is logged even when a failure code is returned. keyAmount takes its code from
    // failPut[0], any other integer key from failPut[1].
    static int16_t PutInteger(DescriptorToken token, uint32_t key, int32_t value) {
        Record& r = static_cast<Host*>(token)->record;
        r.recorded.push_back({key, false, value});
        return key == keyAmount ? r.failPut[0] : r.failPut[1];
    }
    static int16_t PutEnumerated(DescriptorToken token, uint32_t key, uint32_t, uint32_t value) {
        Record& r = static_cast<Host*>(token)->record;
        r.recorded.push_back({key, true, int32_t(value)});
        return r.failPut[2];
    }
};

Host::Host(int rows_, int cols_, int planes_) : rows(rows_), cols(cols_), planes(planes_) {
    source.resize(size_t(rows) * cols * planes);
    // A repeatable pattern that differs between neighbouring bytes: index 13 gives 91 + 1 = 92.
    // The result starts as a copy, so pixels the filter leaves alone still equal the source.
    for (size_t i = 0; i < source.size(); ++i) source[i] = uint8_t((i * 7 + i / 13) & 0xFF);
    result = source;

    block.abortProc = Callbacks::Abort;
    block.progressProc = Callbacks::Progress;
    block.imageRows = int16_t(rows);
    block.imageCols = int16_t(cols);
    block.imagePlanes = int16_t(planes);
    block.filterRect = {0, 0, int16_t(rows), int16_t(cols)};
    block.memoryLimit = 256 << 20;
    block.imageMode = planes == 1 ? 1 : 3;
    // The block points at this object's own members, so the host has to stay at its address while
    // the block is in use.
    block.platformData = &platform;
    block.scripting = &scripting;
    block.hostCapability = 1;
    block.inputRate = kFixedOne;
    block.maskRate = kFixedOne;
    block.inputColorPlanes = block.outputColorPlanes = int16_t(planes);
    block.auxServices = &auxServices;
    block.propertyServices = &properties;

    properties.getProperty = Callbacks::GetProperty;
    properties.setProperty = Callbacks::SetProperty;
    reader.openReader = Callbacks::OpenReader;
    reader.closeReader = Callbacks::CloseReader;
    reader.nextKey = Callbacks::NextKey;
    reader.getPinnedInteger = Callbacks::GetPinnedInteger;
    reader.getEnumerated = Callbacks::GetEnumerated;
    writer.openWriter = Callbacks::OpenWriter;
    writer.closeWriter = Callbacks::CloseWriter;
    writer.putInteger = Callbacks::PutInteger;
    writer.putEnumerated = Callbacks::PutEnumerated;
    scripting.reader = &reader;
    scripting.writer = &writer;
    active = this;
}

Host::~Host() {
    DisposeHandle(block.paramHandle);
    DisposePtr(reinterpret_cast<Ptr>(slot_));
    // Destroying an older host must not deactivate a newer one.
    if (active == this) active = nullptr;
}

int16_t Host::Call(int16_t selector) {
    active = this;
    // A nonzero start value makes an entry point that never writes its result look like a failure.
    int16_t result = 12345;
    ENTRYPOINT1(selector, &block, &slot_, &result);
    return result;
}

void Host::Play(std::vector<ScriptItem> items, int16_t playMode) {
    playing_ = std::move(items);
    scripting.playMode = playMode;
    scripting.descriptor = this;
}

void Host::SetMask(std::vector<uint8_t> selection) {
    mask = std::move(selection);
    block.hasMask = true;
}

bool Host::RequestsEmpty() const {
    return EmptyRect(&block.inputRect) && EmptyRect(&block.outputRect) &&
           (!block.hasMask || EmptyRect(&block.maskRect));
}

// Both images use a full row as stride. With 10 columns and 3 planes the stride is 30, so a
// rectangle at top 2, left 3 starts at 2 * 30 + 3 * 3 = 69. The mask has one byte per pixel, so
// its offsets leave out the planes.
void Host::Deliver() {
    const HostRect& in = block.inputRect;
    const HostRect& out = block.outputRect;
    ASSERT_EQ(block.inputRate, kFixedOne);
    ASSERT_EQ(block.inputFirstPlane, 0);
    ASSERT_EQ(block.inputLastPlane, planes - 1);
    ASSERT_TRUE(in.top >= 0 && in.left >= 0 && in.bottom <= rows && in.right <= cols);
    ASSERT_TRUE(out.top >= 0 && out.left >= 0 && out.bottom <= rows && out.right <= cols);
    const int32_t stride = cols * planes;
    block.inputData = source.data() + in.top * stride + in.left * planes;
    block.inputStride = stride;
    block.outputData = result.data() + out.top * stride + out.left * planes;
    block.outputStride = stride;
    if (block.hasMask && !mask.empty()) {
        const HostRect& m = block.maskRect;
        ASSERT_TRUE(m.top >= 0 && m.left >= 0 && m.bottom <= rows && m.right <= cols);
        block.maskData = mask.data() + m.top * cols + m.left;
        block.maskStride = cols;
    }
}

// Returns the first nonzero code. A failure in the parameters or prepare call ends the run at
// once; after the start call, finish is called even if start or continue failed, and its code
// counts only when nothing failed earlier.
int16_t Host::Run(bool withParameters) {
    int16_t first = 0;
    auto keep = [&](int16_t code) {
        if (first == 0) first = code;
        return code;
    };
    if (withParameters && keep(Call(selectorParameters)) != 0) return first;
    if (keep(Call(selectorPrepare)) != 0) return first;
    if (keep(Call(selectorStart)) == 0) {
        // A run is at most a few thousand tiles; the bound stops a walk that never ends.
        for (int calls = 0; !RequestsEmpty() && calls < 100000; ++calls) {
            Deliver();
            if (keep(Call(selectorContinue)) != 0) break;
        }
    }
    keep(Call(selectorFinish));
    return first;
}

}  // namespace fakehost

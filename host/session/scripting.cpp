/*
 * Backs the reader and writer tables of the scripting records with descriptors that HostScripting
 * owns. Playing puts a descriptor into params_, a reader token walks its items with NextKey and
 * the getters, and closing that token forgets the descriptor. Recording runs the other way:
 * OpenWriter creates a descriptor, the put calls append items, CloseWriter hands its pointer out,
 * and TakeRecorded copies the items from whatever params_.descriptor then names. Opening either
 * kind of token needs HostScripting::active to be set; later calls work from the token alone.
 */
#include "host/session/scripting.h"

#include <algorithm>

HostScripting* HostScripting::active = nullptr;

// The owner pointer lets CloseReader drop the descriptor without asking which scripting is active.
struct HostScripting::OwnedDescriptor {
    HostScripting* owner;
    bool recorded;  // written by a run's Finish, not played
    ScriptDescriptor script;
};

namespace {

// `current` points into the descriptor's item vector, so the items must not be changed while a
// reader is open on them.
struct ReaderToken {
    HostScripting::OwnedDescriptor* descriptor;
    size_t next;                // index of the key that nextKey hands out next
    const ScriptItem* current;  // the key last handed out, or null
};

struct WriterToken {
    HostScripting::OwnedDescriptor* descriptor;
};

// --- Reader table: the support library opens and closes, the module reads ------

DescriptorToken OpenReader(Descriptor descriptor) {
    auto* owned = static_cast<HostScripting::OwnedDescriptor*>(descriptor);
    HostScripting* scripting = HostScripting::active;
    // Owns only compares addresses and does not look inside the descriptor, so a pointer to one
    // already forgotten gives a null token here.
    if (!scripting || !scripting->Owns(owned)) return nullptr;
    return new ReaderToken{owned, 0, nullptr};
}

int16_t CloseReader(DescriptorToken token) {
    auto* reader = static_cast<ReaderToken*>(token);
    if (!reader) return kReadNoKey;
    // A played descriptor is used once.
    reader->descriptor->owner->Forget(reader->descriptor);
    delete reader;
    return 0;
}

uint8_t NextKey(DescriptorToken token, uint32_t* key, int32_t* type, int32_t* flags) {
    auto* reader = static_cast<ReaderToken*>(token);
    if (!reader) return false;
    const std::vector<ScriptItem>& items = reader->descriptor->script.items;
    // Past the last item `current` is cleared too, so a getter called after the end answers
    // kReadNoKey instead of repeating the last value. With two items, the third call returns
    // false.
    if (reader->next >= items.size()) {
        reader->current = nullptr;
        return false;
    }
    reader->current = &items[reader->next++];
    if (key) *key = reader->current->key;
    if (type) *type = reader->current->enumerated ? int32_t(reader->current->type) : 0;
    if (flags) *flags = 0;
    return true;
}

// The current key when it holds the wanted kind; else the getter's error in *code.
const ScriptItem* CurrentItem(DescriptorToken token, bool enumerated, int16_t* code) {
    auto* reader = static_cast<ReaderToken*>(token);
    if (!reader || !reader->current) {
        *code = kReadNoKey;
        return nullptr;
    }
    // On either error the getters leave the caller's value untouched, so a default stored there
    // beforehand survives.
    if (reader->current->enumerated != enumerated) {
        *code = kReadWrongKind;
        return nullptr;
    }
    *code = 0;
    return reader->current;
}

int16_t GetInteger(DescriptorToken token, int32_t* value) {
    int16_t code = 0;
    const ScriptItem* item = CurrentItem(token, false, &code);
    if (item && value) *value = item->value;
    return code;
}

int16_t GetPinnedInteger(DescriptorToken token, int32_t min, int32_t max, int32_t* value) {
    int16_t code = 0;
    const ScriptItem* item = CurrentItem(token, false, &code);
    if (!item) return code;
    // std::clamp is undefined when the minimum exceeds the maximum, so this test must come first.
    // A valid range of 0 to 100 turns 150 into 100 and still returns 0: the caller is not told
    // that the value was pinned.
    if (min > max) return kReadBadRange;
    if (value) *value = std::clamp(item->value, min, max);
    return 0;
}

int16_t GetEnumerated(DescriptorToken token, uint32_t* value) {
    int16_t code = 0;
    const ScriptItem* item = CurrentItem(token, true, &code);
    if (item && value) *value = uint32_t(item->value);
    return code;
}

// --- Writer table -------------------------------------------------------------

DescriptorToken OpenWriter() {
    HostScripting* scripting = HostScripting::active;
    if (!scripting) return nullptr;
    return new WriterToken{scripting->NewDescriptor(true)};
}

int16_t CloseWriter(DescriptorToken token, Descriptor* result) {
    auto* writer = static_cast<WriterToken*>(token);
    if (!writer) return kReadNoKey;
    // The descriptor stays the host's; the library hands it back through the block.
    if (result) *result = writer->descriptor;
    delete writer;
    return 0;
}

int16_t PutInteger(DescriptorToken token, uint32_t key, int32_t value) {
    auto* writer = static_cast<WriterToken*>(token);
    if (!writer) return kReadNoKey;
    writer->descriptor->script.items.push_back(ScriptItem{key, false, 0, value});
    return 0;
}

int16_t PutEnumerated(DescriptorToken token, uint32_t key, uint32_t type, uint32_t value) {
    auto* writer = static_cast<WriterToken*>(token);
    if (!writer) return kReadNoKey;
    // The code is stored in a signed field; GetEnumerated casts it back to unsigned, which
    // restores the same 32 bits even when the top one is set.
    writer->descriptor->script.items.push_back(ScriptItem{key, true, type, int32_t(value)});
    return 0;
}

}  // namespace

// params_ points at the two tables inside this same object, so the object has to stay at its
// address for as long as a filter block refers to it.
HostScripting::HostScripting() {
    reader_.openReader = OpenReader;
    reader_.closeReader = CloseReader;
    reader_.nextKey = NextKey;
    reader_.getInteger = GetInteger;
    reader_.getEnumerated = GetEnumerated;
    reader_.getPinnedInteger = GetPinnedInteger;
    writer_.openWriter = OpenWriter;
    writer_.closeWriter = CloseWriter;
    writer_.putInteger = PutInteger;
    writer_.putEnumerated = PutEnumerated;
    params_.reader = &reader_;
    params_.writer = &writer_;
    params_.recordMode = 1;  // every run is recorded, as an editor's history would
}

HostScripting::~HostScripting() {
    if (active == this) active = nullptr;
}

bool HostScripting::Owns(const OwnedDescriptor* descriptor) const {
    return descriptor && std::any_of(descriptors_.begin(), descriptors_.end(),
                                     [&](const auto& owned) { return owned.get() == descriptor; });
}

HostScripting::OwnedDescriptor* HostScripting::NewDescriptor(bool recorded) {
    // Each descriptor is allocated on its own, so the raw pointers held by tokens and params_ stay
    // valid when the vector grows.
    descriptors_.push_back(std::make_unique<OwnedDescriptor>(OwnedDescriptor{this, recorded, {}}));
    return descriptors_.back().get();
}

void HostScripting::Forget(OwnedDescriptor* descriptor) {
    // Cleared before the descriptor is destroyed, so the block is not left with a pointer to freed
    // memory.
    if (params_.descriptor == descriptor) params_.descriptor = nullptr;
    std::erase_if(descriptors_, [&](const auto& owned) { return owned.get() == descriptor; });
}

void HostScripting::Play(const ScriptDescriptor& script, int16_t playMode) {
    // This must come first: it empties the list and resets the descriptor and the play mode that
    // are set below.
    StopPlaying();
    OwnedDescriptor* playing = NewDescriptor(false);
    playing->script = script;
    params_.descriptor = playing;
    params_.playMode = playMode;
}

void HostScripting::StopPlaying() {
    descriptors_.clear();
    params_.descriptor = nullptr;
    params_.playMode = 0;
    params_.recordMode = 1;
}

bool HostScripting::TakeRecorded(ScriptDescriptor* recorded) {
    auto* descriptor = static_cast<OwnedDescriptor*>(params_.descriptor);
    // Ownership is checked before the descriptor is read, since the pointer comes from the
    // parameter block. A played descriptor that no reader closed is still there after the run; its
    // `recorded` flag is false, so it is not mistaken for a recording.
    if (!Owns(descriptor) || !descriptor->recorded) return false;
    *recorded = descriptor->script;
    Forget(descriptor);
    return true;
}

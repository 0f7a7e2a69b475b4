// The host's scripting records: the ScriptingParams of the filter block with its
// descriptor reader and writer tables. The support library opens and closes
// readers and writers through the tables; the module reads and writes keys
// through the same tokens. Every descriptor and token is the host's.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "boundary/host_block.h"
#include "host/session/script_file.h"

// Results of the reader's getters (0 is success).
constexpr int16_t kReadNoKey = -1;      // no current key (before nextKey, or after the last)
constexpr int16_t kReadWrongKind = -2;  // the current key holds the other kind of value
constexpr int16_t kReadBadRange = -3;   // a pinned read whose minimum exceeds its maximum

class HostScripting {
public:
    HostScripting();
    ~HostScripting();
    HostScripting(const HostScripting&) = delete;
    HostScripting& operator=(const HostScripting&) = delete;

    ScriptingParams* Params() { return &params_; }

    // Makes `script` the playing descriptor of the next run (play mode 1: with the
    // dialog). Forgets every descriptor of earlier runs.
    void Play(const ScriptDescriptor& script, int16_t playMode);
    // No playing descriptor; the next run records only.
    void StopPlaying();
    // What the last Finish recorded; false when nothing was. Forgets it.
    bool TakeRecorded(ScriptDescriptor* recorded);

    // The scripting of the run in progress: the writer's open takes no argument.
    static HostScripting* active;

    struct OwnedDescriptor;  // a host-owned descriptor
    bool Owns(const OwnedDescriptor* descriptor) const;
    OwnedDescriptor* NewDescriptor(bool recorded);
    void Forget(OwnedDescriptor* descriptor);

private:
    ScriptingParams params_{};
    DescriptorReader reader_{};
    DescriptorWriter writer_{};
    std::vector<std::unique_ptr<OwnedDescriptor>> descriptors_;
};

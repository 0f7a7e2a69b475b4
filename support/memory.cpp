// The library's memory blocks, with a count of live blocks and a fault injector so
// that hosts and tests can prove a run released everything and reach every
// allocation's failure path.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "boundary/support.h"

namespace {

std::atomic<int32_t> liveBlocks{0};
std::atomic<int32_t> allocationCount{0};
std::atomic<int32_t> failCountdown{0};  // 0: disarmed

// Counts the attempt; false when the injector says this one fails.
bool AllocationAllowed() {
    allocationCount.fetch_add(1, std::memory_order_relaxed);
    int32_t left = failCountdown.load(std::memory_order_relaxed);
    while (left > 0) {
        if (failCountdown.compare_exchange_weak(left, left - 1, std::memory_order_relaxed))
            return left != 1;
    }
    return true;
}

// Every request counts as an attempt, a refused size included, so that the
// injector's "n-th allocation" means the same call whatever its size.
void* Allocate(int64_t size) {
    if (!AllocationAllowed() || size < 0 || size > INT32_MAX) return nullptr;
    void* block = std::malloc(size == 0 ? 1 : size_t(size));
    if (block) liveBlocks.fetch_add(1, std::memory_order_relaxed);
    return block;
}

void Release(void* block) {
    if (!block) return;
    std::free(block);
    liveBlocks.fetch_sub(1, std::memory_order_relaxed);
}

// A handle and its block in one allocation: the master pointer, then the data.
struct HandleBlock {
    char* master;
    alignas(8) char data[1];
};

}  // namespace

extern "C" {

Ptr NewPtr(int32_t size) { return static_cast<Ptr>(Allocate(size)); }
void DisposePtr(Ptr block) { Release(block); }
void* AllocPointer(int32_t size) { return Allocate(size); }
void FreePointer(void* block) { Release(block); }

Handle NewHandle(int32_t size) {
    const int64_t total = size < 0 ? -1 : int64_t(offsetof(HandleBlock, data)) + size;
    auto* block = static_cast<HandleBlock*>(Allocate(total));
    if (!block) return nullptr;
    block->master = block->data;
    return &block->master;
}

void DisposeHandle(Handle handle) {
    if (handle) Release(reinterpret_cast<HandleBlock*>(handle));
}

int32_t SupportLiveBlocks() { return liveBlocks.load(); }
int32_t SupportAllocationCount() { return allocationCount.load(); }
void SupportFailAllocation(int32_t n) { failCountdown.store(n > 0 ? n : 0); }

}  // extern "C"

// The worker pool: one parameter block per worker, and the worker count. Worker 0
// runs on the caller's thread, so that host callbacks made from it stay on the
// host's thread; the others run on the library's shared helper threads.
//
// The count is the machine's logical processor count, or PLUGIN_THREADS when it
// holds a count, or what SupportSetThreadCount chose; 1 to kMostWorkers. It cannot
// change while a pool is live: its owner fills PIThreadsGetNumThreads() blocks, and
// the pool must run exactly the blocks it was made with.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "boundary/support.h"
#include "support/workers.h"

namespace {

// A pool and its parameter blocks, in one block from NewPtr.
struct Pool {
    int16_t count;
    int32_t blockBytes;  // the blocks' size rounded up, so that each one is aligned
};
constexpr int32_t kBlockAlignment = 16;
constexpr int32_t kHeaderBytes = (sizeof(Pool) + kBlockAlignment - 1) / kBlockAlignment * kBlockAlignment;

char* Block(Pool* pool, int32_t index) {
    return reinterpret_cast<char*>(pool) + kHeaderBytes + index * pool->blockBytes;
}

std::mutex countLock;
std::atomic<int16_t> threadCount{0};  // 0 until first asked for
int32_t livePools = 0;                // under countLock

int16_t PinnedCount(long count) {
    return int16_t(count < 1 ? 1 : count > kMostWorkers ? kMostWorkers : count);
}

// PLUGIN_THREADS when it holds a whole number of at least 1, else the machine's
// logical processors.
int16_t DefaultThreadCount() {
    if (const char* text = std::getenv("PLUGIN_THREADS")) {
        char* end = nullptr;
        const long count = std::strtol(text, &end, 10);
        if (end != text && *end == '\0' && count >= 1) return PinnedCount(count);
    }
    return PinnedCount(long(std::thread::hardware_concurrency()));
}

// Under countLock.
int16_t CountInEffect() {
    if (threadCount.load(std::memory_order_relaxed) == 0) threadCount.store(DefaultThreadCount());
    return threadCount.load(std::memory_order_relaxed);
}

struct DoAllRun {
    Pool* pool;
    PIThreadKernel kernel;
};

void RunKernel(void* context, int32_t index) {
    const auto* run = static_cast<const DoAllRun*>(context);
    run->kernel(Block(run->pool, index), int16_t(index));
}

}  // namespace

extern "C" {

PIThreadPool PIThreadsInit(int32_t paramsSize) {
    if (paramsSize < 0) return nullptr;
    int16_t count;
    Pool* pool;
    {
        std::lock_guard<std::mutex> hold(countLock);
        count = CountInEffect();
        const int64_t blockBytes =
            (int64_t(paramsSize) + kBlockAlignment - 1) / kBlockAlignment * kBlockAlignment;
        const int64_t total = kHeaderBytes + blockBytes * count;
        if (total > INT32_MAX) return nullptr;
        pool = reinterpret_cast<Pool*>(NewPtr(int32_t(total)));
        if (!pool) return nullptr;
        std::memset(pool, 0, size_t(total));
        pool->count = count;
        pool->blockBytes = int32_t(blockBytes);
        ++livePools;
    }
    // Now, rather than in the first PIThreadsDoAll, and beside the caller's work.
    StartWorkerThreadsAside(count - 1);
    return pool;
}

int16_t PIThreadsGetNumThreads() {
    const int16_t count = threadCount.load(std::memory_order_relaxed);
    if (count > 0) return count;
    std::lock_guard<std::mutex> hold(countLock);
    return CountInEffect();
}

void* PIThreadsGetParamsPtr(PIThreadPool handle, int16_t index) {
    auto* pool = static_cast<Pool*>(handle);
    if (!pool || index < 0 || index >= pool->count) return nullptr;
    return Block(pool, index);
}

void PIThreadsDoAll(int32_t, PIThreadPool handle, PIThreadKernel kernel) {
    auto* pool = static_cast<Pool*>(handle);
    if (!pool || !kernel) return;
    DoAllRun run{pool, kernel};
    RunWorkerTasks(pool->count, pool->count - 1, RunKernel, &run);
}

void PIThreadsEndThreads(PIThreadPool handle) {
    if (!handle) return;
    bool last = false;
    {
        std::lock_guard<std::mutex> hold(countLock);
        last = --livePools == 0;
    }
    DisposePtr(static_cast<Ptr>(handle));
    // The run is over: the helpers sleep rather than spin, so that the process may
    // end at once.
    if (last) RestWorkerThreads();
}

int16_t SupportStartThreads() {
    int16_t count;
    {
        std::lock_guard<std::mutex> hold(countLock);
        count = CountInEffect();
    }
    const int32_t helpers = StartWorkerThreadsBeside(count - 1);
    // Asleep, so that the process may end at once if nothing else comes.
    RestWorkerThreads();
    return int16_t(helpers < count - 1 ? helpers : count - 1);
}

int16_t SupportSetThreadCount(int16_t count) {
    std::lock_guard<std::mutex> hold(countLock);
    if (livePools > 0) return CountInEffect();  // refused: see above
    threadCount.store(count > 0 ? PinnedCount(count) : DefaultThreadCount());
    return threadCount.load(std::memory_order_relaxed);
}

}  // extern "C"

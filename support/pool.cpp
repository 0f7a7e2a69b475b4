// PROVISIONAL: runs every worker's share on the calling thread, one after another,
// until the persistent worker pool replaces it.
#include <cstdlib>
#include <cstring>

#include "boundary/support.h"

namespace {
struct Pool {
    int16_t count;
    int32_t paramsSize;
    char* params;
};
int16_t threadCount = 4;
}  // namespace

extern "C" {

PIThreadPool PIThreadsInit(int32_t paramsSize) {
    auto* pool = reinterpret_cast<Pool*>(NewPtr(sizeof(Pool)));
    if (!pool) return nullptr;
    pool->count = threadCount;
    pool->paramsSize = paramsSize;
    pool->params = NewPtr(paramsSize * threadCount);
    if (!pool->params) {
        DisposePtr(reinterpret_cast<Ptr>(pool));
        return nullptr;
    }
    std::memset(pool->params, 0, size_t(paramsSize) * threadCount);
    return pool;
}

int16_t PIThreadsGetNumThreads() { return threadCount; }

void* PIThreadsGetParamsPtr(PIThreadPool handle, int16_t index) {
    auto* pool = static_cast<Pool*>(handle);
    if (!pool || index < 0 || index >= pool->count) return nullptr;
    return pool->params + index * pool->paramsSize;
}

void PIThreadsDoAll(int32_t, PIThreadPool handle, PIThreadKernel kernel) {
    auto* pool = static_cast<Pool*>(handle);
    if (!pool) return;
    for (int16_t i = 0; i < pool->count; ++i) kernel(pool->params + i * pool->paramsSize, i);
}

void PIThreadsEndThreads(PIThreadPool handle) {
    auto* pool = static_cast<Pool*>(handle);
    if (!pool) return;
    DisposePtr(pool->params);
    DisposePtr(reinterpret_cast<Ptr>(pool));
}

int16_t SupportSetThreadCount(int16_t count) {
    threadCount = count > 0 ? count : 4;
    return threadCount;
}

}  // extern "C"

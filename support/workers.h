// The library's shared worker threads, behind both the pool (PIThreadsDoAll) and the
// resampler (Interpolate2D). Internal to the library.
#pragma once

#include <cstdint>

// The most workers a pool can have: the calling thread and 63 helper threads.
constexpr int16_t kMostWorkers = 64;

// One share of the work: `task` is 0 to the task count - 1.
typedef void (*WorkerTask)(void* context, int32_t task);

// Runs task(context, i) once for every i from 0 to `tasks` - 1 and returns when all
// have finished. Task 0 runs on the calling thread, first; the others are taken,
// in order, by the caller and by up to `helpers` helper threads, whichever is free.
// When the helpers are already busy (another thread's call, or a task calling back
// in), every task runs on the calling thread, one after another.
void RunWorkerTasks(int32_t tasks, int32_t helpers, WorkerTask task, void* context);

// Starts helper threads until `helpers` exist (or the system refuses more), so that
// the first RunWorkerTasks does not pay for them. Returns how many exist.
int32_t StartWorkerThreads(int32_t helpers);

// Keeps the library mapped for as long as the process lives once its helper
// threads run: they must never find their code unloaded.
void KeepLibraryLoaded();

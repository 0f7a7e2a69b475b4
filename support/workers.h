// The library's shared worker threads, behind both the pool (PIThreadsDoAll) and the
// resampler (Interpolate2D). Internal to the library.
#pragma once

#include <cstdint>

// The most workers a pool can have: the calling thread and 63 helper threads.
constexpr int16_t kMostWorkers = 64;

// The most tasks that one RunWorkerTasks shares out: one per worker.
constexpr int32_t kMostTasks = kMostWorkers;

// One share of the work: `task` is 0 to the task count - 1.
typedef void (*WorkerTask)(void* context, int32_t task);

// Runs task(context, i) once for every i from 0 to `tasks` - 1 and returns when all
// have finished. Task 0 runs on the calling thread, first. Worker i (the caller 0,
// the helpers 1 to `helpers`) takes its own tasks while they are free, the i-th of
// equal runs of them in order (with a task per worker, task i), and then the
// workers take whatever tasks are left. When the helpers are already busy (another
// thread's call, or a task calling back in), or there are more than kMostTasks
// tasks, every task runs on the calling thread, one after another.
void RunWorkerTasks(int32_t tasks, int32_t helpers, WorkerTask task, void* context);

// Starts helper threads until `helpers` exist (or the system refuses more), so that
// the first RunWorkerTasks does not pay for them. Returns how many exist.
int32_t StartWorkerThreads(int32_t helpers);

// Starts the first helper now and the others, up to `helpers`, on a thread of
// their own, so that the caller goes on with its work while they come up (each
// costs a system call or more); jobs meanwhile share their tasks among the helpers
// started so far.
void StartWorkerThreadsAside(int32_t helpers);

// Starts helper threads until `helpers` exist, as StartWorkerThreads does, and
// meanwhile lets jobs share their tasks among the helpers started so far, as
// StartWorkerThreadsAside does: for a caller that is itself a thread aside.
int32_t StartWorkerThreadsBeside(int32_t helpers);

// Sends the helper threads to sleep at once rather than spinning for a next job,
// and returns when they sleep (after 50 ms at most): the process may then end with
// none of them running. The next job wakes them. Nothing happens while a job runs.
void RestWorkerThreads();

// Keeps the library mapped for as long as the process lives once its helper
// threads run: they must never find their code unloaded.
void KeepLibraryLoaded();

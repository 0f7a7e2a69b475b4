// The helper threads shared by every pool and by the resampler. They start on first
// need and live as long as the process; between jobs each one spins for a moment,
// so that back-to-back jobs (a tile's kernel, then its planes) wake it at once, and
// then sleeps, so that an idle library costs no processor time.
//
// A job is published in one 64-bit word: its generation, how many helpers may take
// part, the task count and the next task to hand out. Taking a task is a
// compare-and-swap on that word, so a helper that wakes late, after its job has
// ended, fails to take one and never reads the job's other fields; and the caller
// returns as soon as every task is done, without waiting for helpers that found
// nothing to do.
//
// The set is never destroyed and its threads are detached: a process may end at
// any moment, its helpers asleep or spinning, and nothing waits for them then.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>

#include "support/workers.h"

namespace {

using Clock = std::chrono::steady_clock;

// Spinning gives way to other threads after kEagerSpin and ends in sleep after kSpin.
constexpr auto kEagerSpin = std::chrono::microseconds(50);
constexpr auto kSpin = std::chrono::microseconds(1000);

inline void CpuRelax() {
#if defined(__i386__) || defined(__x86_64__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

// Where threads wait for a condition that another thread makes true and then rings
// for. Ring costs nothing while nobody sleeps.
class Doorbell {
public:
    // Returns once ready() holds: spins first, then sleeps until a Ring.
    template <class Ready>
    void Wait(Ready ready) {
        const Clock::time_point start = Clock::now();
        for (;;) {
            for (int i = 0; i < 64; ++i) {
                if (ready()) return;
                CpuRelax();
            }
            const Clock::duration spun = Clock::now() - start;
            if (spun > kSpin) break;
            if (spun > kEagerSpin) std::this_thread::yield();
        }
        std::unique_lock<std::mutex> hold(lock_);
        // Counted before ready() is tested again: a Ring that comes after the change
        // then sees the sleeper and takes the lock, which it gets only once we wait.
        sleepers_.fetch_add(1);
        while (!ready()) bell_.wait(hold);
        sleepers_.fetch_sub(1);
    }

    // Called after the change (a sequentially consistent store) that makes ready()
    // hold. Taking the lock once waits out a sleeper between its test and its wait.
    void Ring() {
        if (sleepers_.load() == 0) return;
        { std::lock_guard<std::mutex> hold(lock_); }
        bell_.notify_all();
    }

private:
    std::atomic<int32_t> sleepers_{0};
    std::mutex lock_;
    std::condition_variable bell_;
};

// The job word: bits 0-11 the next task, 12-23 the task count, 24-31 the helper
// limit (helpers 1 to limit may take tasks), 32-63 the generation.
constexpr int32_t kMostTasks = 0xFFF;
uint32_t NextTask(uint64_t word) { return uint32_t(word) & 0xFFF; }
uint32_t TaskCount(uint64_t word) { return (uint32_t(word) >> 12) & 0xFFF; }
uint32_t HelperLimit(uint64_t word) { return uint32_t(word) >> 24; }
uint32_t Generation(uint64_t word) { return uint32_t(word >> 32); }
uint64_t JobWord(uint32_t generation, uint32_t helpers, uint32_t tasks, uint32_t next) {
    return (uint64_t(generation) << 32) | (helpers << 24) | (tasks << 12) | next;
}

// Fields that different threads write sit on cache lines of their own.
constexpr size_t kLine = 64;

struct WorkerSet {
    alignas(kLine) std::atomic<uint64_t> job{0};
    alignas(kLine) std::atomic<int32_t> tasksDone{0};
    // Read only by a thread that has taken a task of the current job; written only
    // between jobs.
    WorkerTask task = nullptr;
    void* context = nullptr;

    alignas(kLine) std::atomic<bool> dispatching{false};  // a RunWorkerTasks holds the helpers
    alignas(kLine) Doorbell posted;                       // rung for every new job
    alignas(kLine) Doorbell finished;                     // rung when a job's last task is done

    alignas(kLine) std::mutex startLock;
    std::atomic<int32_t> started{0};  // helpers 1 to started exist
    bool refused = false;             // the system would not start another thread
};

WorkerSet& Workers() {
    static WorkerSet* const set = new WorkerSet;  // never destroyed, see above
    return *set;
}

// Takes the next task of job `generation` for worker `id` (0 is the caller).
// False when the job has no task left for it, or is no longer current.
bool TakeTask(WorkerSet& set, uint32_t id, uint32_t generation, uint32_t* task, uint32_t* tasks) {
    uint64_t word = set.job.load(std::memory_order_acquire);
    for (;;) {
        if (Generation(word) != generation || id > HelperLimit(word) ||
            NextTask(word) >= TaskCount(word))
            return false;
        if (set.job.compare_exchange_weak(word, word + 1, std::memory_order_acq_rel,
                                          std::memory_order_acquire)) {
            *task = NextTask(word);
            *tasks = TaskCount(word);
            return true;
        }
    }
}

void FinishTask(WorkerSet& set, uint32_t tasks) {
    if (uint32_t(set.tasksDone.fetch_add(1) + 1) == tasks) set.finished.Ring();
}

// Runs tasks of job `generation` until none is left for worker `id`.
void WorkOn(WorkerSet& set, uint32_t id, uint32_t generation) {
    uint32_t task = 0, tasks = 0;
    while (TakeTask(set, id, generation, &task, &tasks)) {
        set.task(set.context, int32_t(task));
        FinishTask(set, tasks);
    }
}

void HelperMain(WorkerSet* set, uint32_t id) {
    uint32_t seen = 0;  // generation 0 is never published
    for (;;) {
        set->posted.Wait([&] { return Generation(set->job.load()) != seen; });
        seen = Generation(set->job.load());
        WorkOn(*set, id, seen);
    }
}

void RunInline(int32_t tasks, WorkerTask task, void* context) {
    for (int32_t i = 0; i < tasks; ++i) task(context, i);
}

}  // namespace

int32_t StartWorkerThreads(int32_t helpers) {
    WorkerSet& set = Workers();
    if (helpers > kMostWorkers - 1) helpers = kMostWorkers - 1;
    int32_t have = set.started.load(std::memory_order_acquire);
    if (have >= helpers) return have;

    std::lock_guard<std::mutex> hold(set.startLock);
    have = set.started.load(std::memory_order_relaxed);
    if (have == 0 && helpers > 0) KeepLibraryLoaded();
    while (have < helpers && !set.refused) {
        try {
            std::thread(HelperMain, &set, uint32_t(have + 1)).detach();
        } catch (...) {
            set.refused = true;  // fewer helpers: the caller takes their tasks
            break;
        }
        set.started.store(++have, std::memory_order_release);
    }
    return have;
}

void RunWorkerTasks(int32_t tasks, int32_t helpers, WorkerTask task, void* context) {
    if (tasks <= 0 || !task) return;
    if (helpers > tasks - 1) helpers = tasks - 1;
    if (helpers > 0) {
        const int32_t have = StartWorkerThreads(helpers);
        if (have < helpers) helpers = have;
    }
    WorkerSet& set = Workers();
    if (helpers <= 0 || tasks > kMostTasks || set.dispatching.exchange(true, std::memory_order_acquire)) {
        RunInline(tasks, task, context);
        return;
    }

    set.task = task;
    set.context = context;
    set.tasksDone.store(0, std::memory_order_relaxed);
    uint32_t generation = Generation(set.job.load(std::memory_order_relaxed)) + 1;
    if (generation == 0) generation = 1;
    // Published with task 0 already handed out: it is the caller's.
    set.job.store(JobWord(generation, uint32_t(helpers), uint32_t(tasks), 1));
    set.posted.Ring();

    task(context, 0);
    FinishTask(set, uint32_t(tasks));
    WorkOn(set, 0, generation);
    set.finished.Wait([&] { return set.tasksDone.load() == tasks; });

    set.dispatching.store(false, std::memory_order_release);
}

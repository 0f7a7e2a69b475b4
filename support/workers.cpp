// The helper threads shared by every pool and by the resampler. They start on first
// need and live as long as the process; between jobs each one spins for a moment,
// so that back-to-back jobs (a tile's kernel, then its planes) wake it at once, and
// then sleeps, so that an idle library costs no processor time.
//
// A job names how many helpers take part (a pool of fewer workers than helpers, or
// a short plane); the others neither spin for it nor are woken by it. Each helper
// sleeps on a doorbell of its own, so that a job rings only its own helpers: a
// spinning helper that has no part in the work still takes a share of a processor
// that may be running a worker, and a woken one costs a system call (under some
// systems' emulation layers, a round trip to a server).
//
// A job is announced by a generation and taken task by task from one 64-bit word
// with a bit per task. Each worker takes its own tasks first (the i-th equal run of
// them; with a task per worker, task i) and only then others that are still free:
// a tile's kernel and the planes after it share their rows among the workers alike
// (the resampler cuts a plane as ProcessTile cuts a tile), so each worker samples
// the source positions it has just written and reads the same input rows for every
// plane, from its own cache; a worker that is late, or slowed by other work on its
// processor, has its tasks taken by one that is free. The caller returns as soon
// as every task is done, without waiting for helpers that found nothing to do.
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
class alignas(64) Doorbell {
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

// The announcement of a job: bits 0-7 the helper limit (helpers 1 to limit take
// part), bits 8-31 its generation, never 0. A helper waits for a generation it has
// not seen that includes it.
uint32_t HelperLimit(uint32_t word) { return word & 0xFF; }
uint32_t Generation(uint32_t word) { return word >> 8; }
uint32_t Announcement(uint32_t generation, uint32_t helpers) { return generation << 8 | helpers; }
constexpr uint32_t kGenerations = 1u << 24;

// Fields that different threads write sit on cache lines of their own.
constexpr size_t kLine = 64;

struct WorkerSet {
    alignas(kLine) std::atomic<uint32_t> announced{0};
    // Bit i set: task i is taken, or does not exist. A job starts with its tasks'
    // bits clear and ends when every task taken is done.
    alignas(kLine) std::atomic<uint64_t> claimed{~uint64_t(0)};
    alignas(kLine) std::atomic<int32_t> tasksDone{0};
    // Written only between jobs, before `claimed` is released; read by a thread
    // only after it has taken a task, so always those of the job it took from.
    WorkerTask task = nullptr;
    void* context = nullptr;
    // The task and worker counts, also read before taking a task to find the
    // worker's own tasks: a late helper may read the next job's there, which only
    // makes it prefer other tasks.
    std::atomic<int32_t> tasks{0};
    std::atomic<int32_t> workers{1};

    alignas(kLine) std::atomic<bool> dispatching{false};  // a RunWorkerTasks holds the helpers
    alignas(kLine) Doorbell finished;                     // rung when a job's last task is done
    Doorbell posted[kMostWorkers];                        // helper i's, rung for jobs it is in

    alignas(kLine) std::mutex startLock;
    std::atomic<int32_t> started{0};  // helpers 1 to started exist
    bool refused = false;             // the system would not start another thread
};

WorkerSet& Workers() {
    static WorkerSet* const set = new WorkerSet;  // never destroyed, see above
    return *set;
}

// The tasks of worker `id` of `workers`: an equal run of them, in order, so that
// with a task per worker, worker i's is task i.
uint64_t OwnTasks(uint32_t id, int32_t tasks, int32_t workers) {
    if (workers < 1 || tasks < 1 || tasks > 64 || int32_t(id) >= workers) return 0;
    const uint32_t first = uint32_t(int64_t(id) * tasks / workers);
    const uint32_t end = uint32_t(int64_t(id + 1) * tasks / workers);
    const uint64_t below = end == 64 ? ~uint64_t(0) : (uint64_t(1) << end) - 1;
    return below & ~((uint64_t(1) << first) - 1);
}

// The first free task of the worker's own, else the last free one of all: the one
// its owner would come to last.
uint32_t PickTask(uint64_t free, uint64_t own) {
    return own & free ? uint32_t(__builtin_ctzll(own & free)) : uint32_t(63 - __builtin_clzll(free));
}

// Takes a task of the current job for worker `id`. False when every task is
// taken. A helper late for its job takes from the next one, whose task and context
// it then reads: the claim and the fields always belong together.
bool TakeTask(WorkerSet& set, uint32_t id, uint32_t* task) {
    uint64_t taken = set.claimed.load(std::memory_order_acquire);
    const uint64_t own = OwnTasks(id, set.tasks.load(std::memory_order_relaxed),
                                  set.workers.load(std::memory_order_relaxed));
    for (;;) {
        if (taken == ~uint64_t(0)) return false;
        const uint32_t pick = PickTask(~taken, own);
        if (set.claimed.compare_exchange_weak(taken, taken | uint64_t(1) << pick, std::memory_order_acq_rel,
                                              std::memory_order_acquire)) {
            *task = pick;
            return true;
        }
    }
}

void FinishTask(WorkerSet& set, int32_t tasks) {
    if (set.tasksDone.fetch_add(1) + 1 == tasks) set.finished.Ring();
}

// Runs tasks of the current job, its own first, until none is left.
void WorkOn(WorkerSet& set, uint32_t id) {
    uint32_t task = 0;
    while (TakeTask(set, id, &task)) {
        const int32_t tasks = set.tasks.load(std::memory_order_relaxed);
        set.task(set.context, int32_t(task));
        FinishTask(set, tasks);
    }
}

void HelperMain(WorkerSet* set, uint32_t id) {
    uint32_t seen = 0;  // generation 0 is never announced
    for (;;) {
        // A job without this helper counts as seen: the helper goes on waiting, and
        // falls asleep on time if no job of its own comes.
        set->posted[id].Wait([&] {
            const uint32_t word = set->announced.load();
            if (Generation(word) == seen) return false;
            if (id > HelperLimit(word)) {
                seen = Generation(word);
                return false;
            }
            return true;
        });
        seen = Generation(set->announced.load());
        WorkOn(*set, id);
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
    set.tasks.store(tasks, std::memory_order_relaxed);
    set.workers.store(helpers + 1, std::memory_order_relaxed);
    set.tasksDone.store(0, std::memory_order_relaxed);
    // The caller's first task is taken from the start; the bits of tasks that do
    // not exist stay set.
    const uint64_t none = tasks == 64 ? 0 : ~uint64_t(0) << tasks;
    set.claimed.store(none | 1, std::memory_order_release);
    uint32_t generation = (Generation(set.announced.load(std::memory_order_relaxed)) + 1) % kGenerations;
    if (generation == 0) generation = 1;
    set.announced.store(Announcement(generation, uint32_t(helpers)));
    for (int32_t id = 1; id <= helpers; ++id) set.posted[id].Ring();

    task(context, 0);
    FinishTask(set, tasks);
    WorkOn(set, 0);
    set.finished.Wait([&] { return set.tasksDone.load() == tasks; });

    set.dispatching.store(false, std::memory_order_release);
}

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
// systems' emulation layers, a round trip to a server). The caller rings two
// helpers, and each helper woken rings two more, so that the calls are made side
// by side.
//
// A job is announced by a generation. Its tasks are dealt out beforehand as equal
// runs, one run per worker (with a task per worker, task i to worker i), each run
// held in a word of its own cache line: a worker takes its own tasks from the front
// of its run without meeting the others, and only when its run is empty takes the
// last task of another worker's run, the one that worker would come to last. A
// tile's kernel and the planes after it share their rows among the workers alike
// (the resampler cuts a plane as ProcessTile cuts a tile), so each worker samples
// the source positions it has just written and reads the same input rows for every
// plane, from its own cache; a worker that is late, or slowed by other work on its
// processor, has its tasks taken by one that is free. A worker reports how many
// tasks it did once, when it finds none left, and the caller returns as soon as
// every task is reported, without waiting for helpers that found nothing to do.
//
// The set is never destroyed and its threads are detached. A process must not end
// while a helper spins: under wine a process that exits with helpers spinning (the
// spin reads the clock and yields, calls into the system) crashes now and then in
// its exit. So when the last pool ends, RestWorkerThreads sends the helpers to
// sleep at once, and waits until they do; the next job wakes them as usual.
#include <atomic>
#include <climits>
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
// RestWorkerThreads waits at most this long for the helpers to fall asleep.
constexpr auto kRestBound = std::chrono::milliseconds(50);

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
    // Returns once ready() holds: spins first (unless `resting` is set, or until it
    // is), then sleeps until a Ring.
    template <class Ready>
    void Wait(Ready ready, const std::atomic<bool>* resting = nullptr) {
        const Clock::time_point start = Clock::now();
        for (;;) {
            for (int i = 0; i < 64; ++i) {
                if (ready()) return;
                CpuRelax();
            }
            if (resting && resting->load(std::memory_order_relaxed)) break;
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

    // Whether a thread sleeps here: it has taken the lock (or is waiting on it) to
    // wait for a Ring.
    bool Asleep() const { return sleepers_.load() > 0; }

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

// A worker's run of tasks: the next to take from the front and the end, taken
// from the back, 16 bits each; empty when they meet.
class alignas(kLine) TaskRun {
public:
    void Deal(uint32_t first, uint32_t end) { word_.store(end << 16 | first, std::memory_order_release); }

    // The run's first task for its owner, the last one for any other worker.
    // `*emptied` tells whether that was the run's last.
    bool Take(bool front, uint32_t* task, bool* emptied) {
        uint32_t word = word_.load(std::memory_order_acquire);
        for (;;) {
            const uint32_t next = word & 0xFFFF, end = word >> 16;
            if (next >= end) return false;
            const uint32_t taken = front ? word + 1 : word - (1u << 16);
            if (word_.compare_exchange_weak(word, taken, std::memory_order_acq_rel, std::memory_order_acquire)) {
                *task = front ? next : end - 1;
                *emptied = next + 1 == end;
                return true;
            }
        }
    }

private:
    std::atomic<uint32_t> word_{0};
};

struct WorkerSet {
    alignas(kLine) std::atomic<uint32_t> announced{0};
    alignas(kLine) std::atomic<int32_t> tasksDone{0};
    // Written only between jobs, before the runs are dealt; read by a thread only
    // after it has taken a task, so always those of the job it took from: a job
    // cannot end, and the next one cannot be dealt, while a worker holds tasks of it
    // that it has not reported.
    WorkerTask task = nullptr;
    void* context = nullptr;
    int32_t tasks = 0;

    TaskRun runs[kMostWorkers];  // worker i's tasks
    // Bit i set: worker i's run may still hold a task. Cleared by a stealer that
    // takes its last one, or by its owner once it finds it empty, so that a worker
    // out of tasks looks mostly at runs that are not empty.
    alignas(kLine) std::atomic<uint64_t> open{0};
    alignas(kLine) std::atomic<bool> dispatching{false};  // a RunWorkerTasks holds the helpers
    std::atomic<bool> resting{false};                      // helpers sleep at once, see RestWorkerThreads
    alignas(kLine) Doorbell finished;                     // rung when a job's last task is reported
    Doorbell posted[kMostWorkers];                        // helper i's, rung for jobs it is in

    alignas(kLine) std::mutex startLock;
    std::atomic<int32_t> started{0};  // helpers 1 to started exist
    bool refused = false;             // the system would not start another thread
    // A thread of StartWorkerThreadsAside, or a caller of StartWorkerThreadsBeside,
    // is starting helpers: jobs meanwhile take the helpers that exist rather than
    // wait for the rest.
    std::atomic<bool> starting{false};
};

WorkerSet& Workers() {
    static WorkerSet* const set = new WorkerSet;  // never destroyed, see above
    return *set;
}

// Takes a task for worker `id`: its own run's first, else the last of another's,
// looking at the workers after it first. False when every run is empty.
bool TakeTask(WorkerSet& set, uint32_t id, uint32_t* task) {
    bool emptied = false;
    // A run its owner empties keeps its bit until the owner comes back for more:
    // cleared at once, every worker of a job of one task each would meet on that
    // word before starting its task. Stealers skip a run they find empty anyway.
    if (set.runs[id].Take(true, task, &emptied)) return true;
    const uint64_t own = uint64_t(1) << id;
    uint64_t open = set.open.load(std::memory_order_acquire);
    // Cleared with the mask read in the same step. A worker late for a job that
    // has ended clears its own bit of the next one at most, whose run it then
    // takes first anyway.
    if (open & own) open = set.open.fetch_and(~own);
    open &= ~own;
    while (open) {
        // The first open run after this worker's own, else the first of all.
        const uint64_t after = id == 63 ? 0 : open & (~uint64_t(0) << (id + 1));
        const uint32_t victim = uint32_t(__builtin_ctzll(after ? after : open));
        if (set.runs[victim].Take(false, task, &emptied)) {
            if (emptied) set.open.fetch_and(~(uint64_t(1) << victim));
            return true;
        }
        open &= ~(uint64_t(1) << victim);  // emptied, its bit not yet cleared
    }
    return false;
}

void ReportTasks(WorkerSet& set, int32_t count) {
    if (count == 0) return;
    const int32_t tasks = set.tasks;  // read while this worker's tasks hold the job
    if (set.tasksDone.fetch_add(count) + count == tasks) set.finished.Ring();
}

// Runs tasks of the current job, its own first, until none is left, then reports
// them; `done` counts those already run.
void WorkOn(WorkerSet& set, uint32_t id, int32_t done) {
    uint32_t task = 0;
    while (TakeTask(set, id, &task)) {
        set.task(set.context, int32_t(task));
        ++done;
    }
    ReportTasks(set, done);
}

// Rings the doorbells that worker `id` (0: the caller) rings for a job of helpers
// 1 to `limit`: those of helpers 2 id + 1 and 2 id + 2. Waking a helper that
// sleeps is a system call (under wine a round trip to its server, a good part of
// a millisecond for all of them in a row); in a tree, the caller makes two and the
// helpers woken make the others side by side. Spinning helpers see the job
// without it, and a ring of one costs a read.
void RingChildren(WorkerSet& set, uint32_t id, uint32_t limit) {
    for (uint32_t child = 2 * id + 1; child <= 2 * id + 2 && child <= limit; ++child) set.posted[child].Ring();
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
        }, &set->resting);
        const uint32_t word = set->announced.load();
        seen = Generation(word);
        RingChildren(*set, id, HelperLimit(word));
        WorkOn(*set, id, 0);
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

    // One thread at a time under the lock, so that a caller wanting fewer than a
    // starter on another thread returns as soon as they exist.
    for (;;) {
        std::lock_guard<std::mutex> hold(set.startLock);
        have = set.started.load(std::memory_order_relaxed);
        if (have >= helpers || set.refused) return have;
        if (have == 0) KeepLibraryLoaded();
        try {
            std::thread(HelperMain, &set, uint32_t(have + 1)).detach();
        } catch (...) {
            set.refused = true;  // fewer helpers: the caller takes their tasks
            return have;
        }
        set.started.store(have + 1, std::memory_order_release);
    }
}

int32_t StartWorkerThreadsBeside(int32_t helpers) {
    WorkerSet& set = Workers();
    // With another starter at work, both start threads until there are enough.
    if (set.starting.exchange(true)) return StartWorkerThreads(helpers);
    const int32_t have = StartWorkerThreads(helpers);
    set.starting.store(false, std::memory_order_release);
    return have;
}

void StartWorkerThreadsAside(int32_t helpers) {
    WorkerSet& set = Workers();
    // The first one here, so that every job from now on has a partner.
    if (StartWorkerThreads(helpers < 1 ? helpers : 1) >= helpers) return;
    if (set.starting.exchange(true)) return;  // a starter is at work already
    try {
        std::thread([&set, helpers] {
            StartWorkerThreads(helpers);
            set.starting.store(false, std::memory_order_release);
        }).detach();
    } catch (...) {
        set.starting.store(false);
        StartWorkerThreads(helpers);
    }
}

void RunWorkerTasks(int32_t tasks, int32_t helpers, WorkerTask task, void* context) {
    if (tasks <= 0 || !task) return;
    if (helpers > tasks - 1) helpers = tasks - 1;
    WorkerSet& set = Workers();
    if (helpers > 0) {
        int32_t have = set.started.load(std::memory_order_acquire);
        // While a starter works, the helpers it has started so far; else all now.
        if (have < helpers && (have == 0 || !set.starting.load(std::memory_order_acquire)))
            have = StartWorkerThreads(helpers);
        if (have < helpers) helpers = have;
    }
    if (helpers <= 0 || tasks > kMostTasks || set.dispatching.exchange(true, std::memory_order_acquire)) {
        RunInline(tasks, task, context);
        return;
    }

    set.task = task;
    set.context = context;
    set.tasks = tasks;
    set.tasksDone.store(0, std::memory_order_relaxed);
    // Worker w's run is tasks w t / n to (w + 1) t / n - 1; the caller's first task
    // is taken from the start, and the runs of workers not in the job stay empty.
    // Both counts are at most kMostTasks, so the products fit in 32 bits (and a
    // 64-bit division is a library call on a 32-bit processor, in every job).
    static_assert(int64_t(kMostTasks) * kMostWorkers <= INT32_MAX);
    uint64_t open = 0;
    for (int32_t w = 0; w <= helpers; ++w) {
        const uint32_t first = uint32_t(w * tasks / (helpers + 1)) + (w == 0 ? 1 : 0);
        const uint32_t end = uint32_t((w + 1) * tasks / (helpers + 1));
        set.runs[w].Deal(first, end);
        if (first < end) open |= uint64_t(1) << w;
    }
    set.open.store(open, std::memory_order_release);
    // Spin again between this run's jobs; stored only when set, since every helper
    // reads the word as it spins.
    if (set.resting.load(std::memory_order_relaxed)) set.resting.store(false, std::memory_order_relaxed);
    uint32_t generation = (Generation(set.announced.load(std::memory_order_relaxed)) + 1) % kGenerations;
    if (generation == 0) generation = 1;
    set.announced.store(Announcement(generation, uint32_t(helpers)));
    RingChildren(set, 0, uint32_t(helpers));

    task(context, 0);
    WorkOn(set, 0, 1);
    set.finished.Wait([&] { return set.tasksDone.load() == tasks; });

    set.dispatching.store(false, std::memory_order_release);
}

void RestWorkerThreads() {
    WorkerSet& set = Workers();
    if (set.dispatching.load(std::memory_order_acquire)) return;  // a job runs: its helpers are busy
    set.resting.store(true);
    // Helpers still being started would come up after the count below is read; a
    // starter has a few thread creations to make, so it is waited for.
    while (set.starting.load(std::memory_order_acquire)) std::this_thread::yield();
    const int32_t helpers = set.started.load(std::memory_order_acquire);
    // A helper falls asleep within a pass of its spin loop; the bound only guards
    // against one that the system does not run.
    const Clock::time_point start = Clock::now();
    for (int32_t id = 1; id <= helpers; ++id)
        while (!set.posted[id].Asleep() && Clock::now() - start < kRestBound) std::this_thread::yield();
}

// The library's shared worker threads: every task of a job runs exactly once, task 0
// on the caller; jobs of every size follow one another, so helpers late for one job
// meet the next; and the tasks of a worker that is held up are taken by the others.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "support/workers.h"

namespace {

struct Job {
    std::atomic<int32_t> runs[kMostTasks];
    std::thread::id firstThread;
};

void CountRun(void* context, int32_t task) {
    auto* job = static_cast<Job*>(context);
    if (task == 0) job->firstThread = std::this_thread::get_id();
    job->runs[task].fetch_add(1);
}

struct Shape {
    int32_t tasks, helpers;
};

TEST(WorkerTasks, EveryTaskOnceTaskZeroOnTheCallerAcrossJobsOfEverySize) {
    // Fewer helpers than tasks, more, one task each, the most tasks, and jobs that
    // leave helpers out right after jobs that used them.
    const Shape shapes[] = {{1, 0}, {2, 1}, {15, 14}, {60, 14}, {64, 63}, {5, 20}, {64, 3}, {3, 63}, {17, 16}};
    for (int32_t round = 0; round < 300; ++round) {
        for (const Shape& shape : shapes) {
            Job job{};
            RunWorkerTasks(shape.tasks, shape.helpers, CountRun, &job);
            ASSERT_EQ(job.firstThread, std::this_thread::get_id()) << shape.tasks << " tasks, round " << round;
            for (int32_t task = 0; task < kMostTasks; ++task)
                ASSERT_EQ(job.runs[task].load(), task < shape.tasks ? 1 : 0)
                    << "task " << task << " of " << shape.tasks << ", round " << round;
        }
    }
}

// 16 tasks on four workers: worker 1's run is tasks 4 to 7. Task 4 holds its worker
// until tasks 5, 6 and 7 are done, which only others can do meanwhile.
struct Stall {
    std::atomic<int32_t> done[16];
    std::atomic<bool> gaveUp{false};
};

void StallOnFour(void* context, int32_t task) {
    auto* stall = static_cast<Stall*>(context);
    if (task == 4) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!(stall->done[5] && stall->done[6] && stall->done[7])) {
            if (std::chrono::steady_clock::now() > giveUp) {
                stall->gaveUp = true;
                break;
            }
            std::this_thread::yield();
        }
    }
    stall->done[task].fetch_add(1);
}

TEST(WorkerTasks, TheRestOfAHeldUpWorkersRunIsTakenByOthers) {
    for (int32_t round = 0; round < 20; ++round) {
        Stall stall{};
        RunWorkerTasks(16, 3, StallOnFour, &stall);
        ASSERT_FALSE(stall.gaveUp) << "round " << round;
        for (int32_t task = 0; task < 16; ++task) EXPECT_EQ(stall.done[task].load(), 1) << task;
    }
}

}  // namespace

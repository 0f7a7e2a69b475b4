// The worker pool: each worker runs once per PIThreadsDoAll with its own block,
// worker 0 on the caller's thread and the others alongside it; the worker count
// follows PLUGIN_THREADS and SupportSetThreadCount; a failed pool leaks nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <thread>

#include "boundary/support.h"
#include "tests/support/environment.h"

namespace {

// What a kernel leaves in its worker's block.
struct WorkerRecord {
    int32_t index;  // the index it was given, plus one (0: never called)
    int32_t calls;
    int32_t sawPartner;  // worker 0 of PartnerKernel: worker 1 ran meanwhile
};

std::atomic<int32_t> totalCalls{0};
std::thread::id threadOf[64];

void RecordCall(void* params, int16_t index) {
    auto* record = static_cast<WorkerRecord*>(params);
    record->index = index + 1;
    ++record->calls;
    threadOf[index] = std::this_thread::get_id();
    totalCalls.fetch_add(1);
}

int16_t MachineCount() {
    const int32_t machine = int32_t(std::thread::hardware_concurrency());
    return int16_t(std::clamp(machine, 1, 64));
}

// Leaves the environment and the worker count as a test found them.
class PoolTest : public testing::Test {
protected:
    void SetUp() override {
        SetEnvironment("PLUGIN_THREADS", nullptr);
        SupportSetThreadCount(0);
        totalCalls = 0;
    }
    void TearDown() override {
        SetEnvironment("PLUGIN_THREADS", nullptr);
        SupportSetThreadCount(0);
    }

    // Runs RecordCall once on a fresh pool; the pool's records for the checks.
    void RunOnce(int16_t expectedCount) {
        PIThreadPool pool = PIThreadsInit(sizeof(WorkerRecord));
        ASSERT_NE(pool, nullptr);
        PIThreadsDoAll(0, pool, RecordCall);
        EXPECT_EQ(totalCalls.load(), expectedCount);
        for (int16_t i = 0; i < expectedCount; ++i) {
            const auto* record = static_cast<const WorkerRecord*>(PIThreadsGetParamsPtr(pool, i));
            ASSERT_NE(record, nullptr) << "worker " << i;
            EXPECT_EQ(record->index, i + 1) << "worker " << i;
            EXPECT_EQ(record->calls, 1) << "worker " << i;
        }
        PIThreadsEndThreads(pool);
        totalCalls = 0;
    }
};

TEST_F(PoolTest, EveryWorkerRunsOnceWithItsOwnBlockWorkerZeroOnTheCaller) {
    for (int16_t count : {1, 2, 5, 16, 64}) {
        SCOPED_TRACE(count);
        ASSERT_EQ(SupportSetThreadCount(count), count);
        ASSERT_EQ(PIThreadsGetNumThreads(), count);
        PIThreadPool pool = PIThreadsInit(sizeof(WorkerRecord));
        ASSERT_NE(pool, nullptr);
        PIThreadsDoAll(0, pool, RecordCall);
        EXPECT_EQ(totalCalls.exchange(0), count);
        EXPECT_EQ(threadOf[0], std::this_thread::get_id());
        for (int16_t i = 0; i < count; ++i) {
            auto* block = static_cast<char*>(PIThreadsGetParamsPtr(pool, i));
            const auto* record = reinterpret_cast<const WorkerRecord*>(block);
            EXPECT_EQ(record->index, i + 1) << "worker " << i;
            EXPECT_EQ(record->calls, 1) << "worker " << i;
            if (i > 0) {
                auto* previous = static_cast<char*>(PIThreadsGetParamsPtr(pool, int16_t(i - 1)));
                EXPECT_GE(block - previous, ptrdiff_t(sizeof(WorkerRecord))) << "blocks overlap";
            }
        }
        PIThreadsEndThreads(pool);
    }
}

// Worker 0 waits for worker 1: it can only see it when worker 1 runs on another
// thread at the same time.
void PartnerKernel(void* params, int16_t index) {
    static std::atomic<bool> partnerRan{false};
    auto* record = static_cast<WorkerRecord*>(params);
    if (index == 1) partnerRan = true;
    if (index != 0) return;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!partnerRan && std::chrono::steady_clock::now() < giveUp) std::this_thread::yield();
    record->sawPartner = partnerRan.exchange(false);
}

TEST_F(PoolTest, OtherWorkersRunAlongsideWorkerZero) {
    ASSERT_EQ(SupportSetThreadCount(4), 4);
    PIThreadPool pool = PIThreadsInit(sizeof(WorkerRecord));
    ASSERT_NE(pool, nullptr);
    PIThreadsDoAll(0, pool, PartnerKernel);
    EXPECT_TRUE(static_cast<WorkerRecord*>(PIThreadsGetParamsPtr(pool, 0))->sawPartner);
    PIThreadsEndThreads(pool);
}

// Every worker waits until all of them have arrived: they can only when each runs
// on a thread of its own at the same time.
std::atomic<int32_t> arrived{0};
void BarrierKernel(void* params, int16_t) {
    const int32_t count = PIThreadsGetNumThreads();
    arrived.fetch_add(1);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (arrived.load() < count && std::chrono::steady_clock::now() < giveUp) std::this_thread::yield();
    static_cast<WorkerRecord*>(params)->sawPartner = arrived.load() >= count;
}

// Helpers that have fallen asleep are all woken for a job, whichever of them
// rings whom: after each pause every worker meets every other one.
TEST_F(PoolTest, SleepingHelpersAreAllWoken) {
    ASSERT_EQ(SupportSetThreadCount(13), 13);
    PIThreadPool pool = PIThreadsInit(sizeof(WorkerRecord));
    ASSERT_NE(pool, nullptr);
    for (int round = 0; round < 5; ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));  // the helpers stop spinning
        arrived = 0;
        PIThreadsDoAll(0, pool, BarrierKernel);
        for (int16_t i = 0; i < 13; ++i)
            EXPECT_TRUE(static_cast<WorkerRecord*>(PIThreadsGetParamsPtr(pool, i))->sawPartner)
                << "round " << round << ", worker " << i;
    }
    PIThreadsEndThreads(pool);
}

// A host starts the threads beside its own work while a run may already begin:
// every job is whole meanwhile, and afterwards every worker has a thread.
TEST_F(PoolTest, ThreadsStartedBesideTheFirstJobs) {
    ASSERT_EQ(SupportSetThreadCount(8), 8);
    std::atomic<int16_t> started{-1};
    std::thread starter([&] { started = SupportStartThreads(); });
    PIThreadPool pool = PIThreadsInit(sizeof(WorkerRecord));
    ASSERT_NE(pool, nullptr);
    for (int round = 0; round < 200; ++round) {
        PIThreadsDoAll(0, pool, RecordCall);
        ASSERT_EQ(totalCalls.exchange(0), 8) << "round " << round;
        ASSERT_EQ(threadOf[0], std::this_thread::get_id());
        for (int16_t i = 0; i < 8; ++i) {
            auto* record = static_cast<WorkerRecord*>(PIThreadsGetParamsPtr(pool, i));
            ASSERT_EQ(record->calls, 1) << "round " << round << ", worker " << i;
            record->calls = 0;
        }
    }
    starter.join();
    EXPECT_EQ(started.load(), 7);
    PIThreadsDoAll(0, pool, PartnerKernel);
    EXPECT_TRUE(static_cast<WorkerRecord*>(PIThreadsGetParamsPtr(pool, 0))->sawPartner);
    PIThreadsEndThreads(pool);
}

TEST_F(PoolTest, ThousandsOfRoundsInARow) {
    constexpr int32_t kRounds = 3000;
    const int16_t count = PIThreadsGetNumThreads();
    PIThreadPool pool = PIThreadsInit(sizeof(WorkerRecord));
    ASSERT_NE(pool, nullptr);
    for (int32_t round = 0; round < kRounds; ++round) PIThreadsDoAll(0, pool, RecordCall);
    EXPECT_EQ(totalCalls.load(), kRounds * count);
    for (int16_t i = 0; i < count; ++i)
        EXPECT_EQ(static_cast<WorkerRecord*>(PIThreadsGetParamsPtr(pool, i))->calls, kRounds) << i;
    PIThreadsEndThreads(pool);
}

struct CountCase {
    const char* name;
    const char* environment;  // PLUGIN_THREADS, or null when unset
    int16_t setting;          // SupportSetThreadCount's argument
    int16_t expected;         // 0: the machine's count
};
const CountCase kCountCases[] = {
    {"no variable", nullptr, 0, 0},
    {"variable", "3", 0, 3},
    {"variable above the cap", "500", 0, 64},
    {"variable zero", "0", 0, 0},
    {"variable not a number", "four", 0, 0},
    {"variable with trailing text", "3x", 0, 0},
    {"setting over the variable", "3", 5, 5},
    {"setting above the cap", nullptr, 1000, 64},
    {"negative setting restores the default", "7", -2, 7},
};

TEST_F(PoolTest, CountFollowsTheVariableAndTheSetting) {
    for (const CountCase& c : kCountCases) {
        SCOPED_TRACE(c.name);
        const int16_t expected = c.expected ? c.expected : MachineCount();
        SetEnvironment("PLUGIN_THREADS", c.environment);
        EXPECT_EQ(SupportSetThreadCount(c.setting), expected);
        EXPECT_EQ(PIThreadsGetNumThreads(), expected);
        RunOnce(expected);
    }
}

TEST_F(PoolTest, CountCannotChangeUnderALivePool) {
    ASSERT_EQ(SupportSetThreadCount(4), 4);
    PIThreadPool pool = PIThreadsInit(sizeof(WorkerRecord));
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(SupportSetThreadCount(7), 4);
    EXPECT_EQ(SupportSetThreadCount(0), 4);
    EXPECT_EQ(PIThreadsGetNumThreads(), 4);
    PIThreadsDoAll(0, pool, RecordCall);
    EXPECT_EQ(totalCalls.load(), 4);
    PIThreadsEndThreads(pool);
    EXPECT_EQ(SupportSetThreadCount(7), 7);
}

TEST_F(PoolTest, NullPoolsKernelsAndIndexesAreHarmless) {
    PIThreadsDoAll(0, nullptr, RecordCall);
    EXPECT_EQ(totalCalls.load(), 0);
    PIThreadsEndThreads(nullptr);
    EXPECT_EQ(PIThreadsGetParamsPtr(nullptr, 0), nullptr);

    ASSERT_EQ(SupportSetThreadCount(3), 3);
    PIThreadPool pool = PIThreadsInit(sizeof(WorkerRecord));
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(PIThreadsGetParamsPtr(pool, -1), nullptr);
    EXPECT_EQ(PIThreadsGetParamsPtr(pool, 3), nullptr);
    PIThreadsDoAll(0, pool, nullptr);
    PIThreadsEndThreads(pool);
}

TEST_F(PoolTest, FailedCreationLeaksNothing) {
    ASSERT_EQ(SupportSetThreadCount(2), 2);
    const int32_t live = SupportLiveBlocks();

    SupportFailAllocation(1);
    EXPECT_EQ(PIThreadsInit(sizeof(WorkerRecord)), nullptr);
    SupportFailAllocation(0);
    EXPECT_EQ(PIThreadsInit(-1), nullptr);
    EXPECT_EQ(PIThreadsInit(INT32_MAX), nullptr);  // two blocks would not fit
    EXPECT_EQ(SupportLiveBlocks(), live);
    EXPECT_EQ(SupportSetThreadCount(3), 3) << "a failed pool still counts as live";

    PIThreadPool pool = PIThreadsInit(sizeof(WorkerRecord));
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(SupportLiveBlocks(), live + 1);
    PIThreadsEndThreads(pool);
    EXPECT_EQ(SupportLiveBlocks(), live);
}

}  // namespace

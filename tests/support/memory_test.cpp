// The library's memory blocks, their live count, the allocation counter and the
// fault injector; and the two small operations, TickCount and EmptyRect.
#include <chrono>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "boundary/support.h"

namespace {

// Every test starts and must end with the injector disarmed and nothing of its own live.
class MemoryTest : public ::testing::Test {
protected:
    // The live count is read as a baseline, so blocks that were already live before the test do
    // not matter; the checks compare against it rather than against zero.
    void SetUp() override {
        SupportFailAllocation(0);
        liveBefore = SupportLiveBlocks();
    }
    void TearDown() override {
        // A countdown left armed would otherwise fail some allocation in a later test.
        SupportFailAllocation(0);
        EXPECT_EQ(SupportLiveBlocks(), liveBefore) << "a block was left live";
    }
    int32_t liveBefore = 0;
};

// The three allocators behind one shape, so that one table covers them all.
struct Allocator {
    const char* name;
    void* (*allocate)(int32_t size);
    void (*release)(void* block);
};

// Lambdas without captures convert to plain function pointers. The releasing ones cast the block
// back to the type its allocator returned.
const Allocator kAllocators[] = {
    {"NewPtr", [](int32_t size) -> void* { return NewPtr(size); },
     [](void* block) { DisposePtr(static_cast<Ptr>(block)); }},
    {"AllocPointer", [](int32_t size) -> void* { return AllocPointer(size); },
     [](void* block) { FreePointer(block); }},
    {"NewHandle", [](int32_t size) -> void* { return NewHandle(size); },
     [](void* block) { DisposeHandle(static_cast<Handle>(block)); }},
};

TEST_F(MemoryTest, LiveCountFollowsEveryBlock) {
    for (const Allocator& a : kAllocators) {
        void* first = a.allocate(100);
        void* second = a.allocate(0);  // a zero size still gives a distinct block
        ASSERT_NE(first, nullptr) << a.name;
        ASSERT_NE(second, nullptr) << a.name;
        EXPECT_NE(first, second) << a.name;
        // A handle counts as one block, although it comes with a header, so the same numbers hold
        // for all three allocators.
        EXPECT_EQ(SupportLiveBlocks(), liveBefore + 2) << a.name;
        a.release(first);
        EXPECT_EQ(SupportLiveBlocks(), liveBefore + 1) << a.name;
        a.release(second);
        EXPECT_EQ(SupportLiveBlocks(), liveBefore) << a.name;
        a.release(nullptr);  // ignored
        EXPECT_EQ(SupportLiveBlocks(), liveBefore) << a.name;
    }
}

TEST_F(MemoryTest, RefusedSizesGiveNullAndCountAsAttempts) {
    const int32_t kRefused[] = {-1, -100, INT32_MIN};
    for (const Allocator& a : kAllocators) {
        for (int32_t size : kRefused) {
            // The counter is never reset here, so the checks use the difference around a single
            // call. A refused size adds one attempt but no live block.
            const int32_t attempts = SupportAllocationCount();
            EXPECT_EQ(a.allocate(size), nullptr) << a.name << " " << size;
            EXPECT_EQ(SupportAllocationCount(), attempts + 1) << a.name << " " << size;
            EXPECT_EQ(SupportLiveBlocks(), liveBefore) << a.name << " " << size;
        }
    }
    // The handle's own header must not push the largest size past what it can hold.
    EXPECT_EQ(NewHandle(INT32_MAX), nullptr);
}

TEST_F(MemoryTest, InjectorFailsExactlyTheNthAllocationThenDisarms) {
    for (const Allocator& a : kAllocators) {
        for (int32_t n = 1; n <= 3; ++n) {
            SupportFailAllocation(n);
            std::vector<void*> blocks;
            // With n = 2, call 1 succeeds, call 2 returns null and calls 3 to 5 succeed. The calls
            // after the nth prove that the injector fires once rather than from then on, and four
            // live blocks remain. Failed calls still count as attempts.
            for (int32_t call = 1; call <= 5; ++call) {
                const int32_t attempts = SupportAllocationCount();
                void* block = a.allocate(16);
                EXPECT_EQ(SupportAllocationCount(), attempts + 1) << a.name;
                EXPECT_EQ(block == nullptr, call == n) << a.name << " n=" << n << " call " << call;
                if (block) blocks.push_back(block);
            }
            EXPECT_EQ(SupportLiveBlocks(), liveBefore + 4) << a.name;
            for (void* block : blocks) a.release(block);
        }
    }
}

TEST_F(MemoryTest, InjectorCountsAcrossAllocatorsAndCanBeDisarmed) {
    // The countdown is shared: NewPtr is the first allocation, NewHandle the second and
    // AllocPointer the third, which fails. The fourth succeeds because the injector has disarmed
    // itself.
    SupportFailAllocation(3);
    Ptr p = NewPtr(8);
    Handle h = NewHandle(8);
    EXPECT_EQ(AllocPointer(8), nullptr);  // the third allocation, whichever kind
    void* q = AllocPointer(8);
    EXPECT_NE(q, nullptr);
    DisposePtr(p);
    DisposeHandle(h);
    FreePointer(q);

    for (int32_t disarm : {0, -5}) {
        // Two allocations are needed to show the disarming: had the count of 2 survived, a would
        // still succeed and b would be null.
        SupportFailAllocation(2);
        SupportFailAllocation(disarm);
        Ptr a = NewPtr(1), b = NewPtr(1);
        EXPECT_NE(a, nullptr);
        EXPECT_NE(b, nullptr) << "disarmed with " << disarm;
        DisposePtr(a);
        DisposePtr(b);
    }
}

TEST_F(MemoryTest, HandleReachesAWritableBlockOfTheSizeAsked) {
    // Size 0 must also give a non-null, aligned block, though nothing is written to it.
    for (int32_t size : {0, 1, 7, 4096, 100003}) {
        Handle h = NewHandle(size);
        ASSERT_NE(h, nullptr) << size;
        ASSERT_NE(*h, nullptr) << size;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(*h) % 8, 0u) << size;
        std::memset(*h, 0xA5, size_t(size));  // under ASan, any overrun is reported
        // Every 997th byte is read back, 101 reads for the largest size. The cast keeps 0xA5 from
        // comparing as a negative number where the element type is signed.
        for (int32_t i = 0; i < size; i += 997) EXPECT_EQ(uint8_t((*h)[i]), 0xA5) << size;
        DisposeHandle(h);
    }
}

TEST_F(MemoryTest, CountsStayRightAcrossThreads) {
    const int32_t attempts = SupportAllocationCount();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // No checks run inside the threads. A lost update would show afterwards, in the attempt
        // count below or in the live count that TearDown compares.
        threads.emplace_back([] {
            for (int i = 0; i < 5000; ++i) {
                Ptr p = NewPtr(32);
                void* q = AllocPointer(16);
                DisposePtr(p);
                FreePointer(q);
            }
        });
    }
    // The threads must be joined before the count is read, and before the vector destroys them:
    // destroying a joinable std::thread terminates the program.
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(SupportAllocationCount(), attempts + 4 * 5000 * 2);
}

TEST(TickCount, AdvancesInSixtieths) {
    const int32_t start = TickCount();
    EXPECT_GE(start, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const int32_t later = TickCount();
    // 100 ms is six ticks; a sleep is never shorter, only longer.
    EXPECT_GE(later - start, 5);
}

struct RectCase {
    const char* name;
    HostRect rect;  // top, left, bottom, right
    bool empty;
};

// Bottom and right are exclusive, so {0, 0, 1, 1} holds one pixel and equal edges hold none. The
// largest rectangle spans 32767 + 32768 = 65535, which would wrap to -1 in a 16-bit difference and
// look empty; comparing the edges avoids that.
const RectCase kRectCases[] = {
    {"one pixel", {0, 0, 1, 1}, false},
    {"an ordinary area", {10, 20, 110, 220}, false},
    {"negative coordinates", {-5, -5, -4, -4}, false},
    {"no height", {10, 10, 10, 20}, true},
    {"no width", {10, 10, 20, 10}, true},
    {"upside down", {20, 10, 10, 20}, true},
    {"reversed", {10, 20, 20, 10}, true},
    {"all zero", {0, 0, 0, 0}, true},
    {"the largest", {-32768, -32768, 32767, 32767}, false},
};

TEST(EmptyRect, TrueWhenItHoldsNoPixel) {
    for (const RectCase& c : kRectCases) EXPECT_EQ(EmptyRect(&c.rect) != 0, c.empty) << c.name;
}

}  // namespace

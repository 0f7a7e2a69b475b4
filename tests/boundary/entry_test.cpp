// The entry point: the record it creates and keeps in the host's data slot, the
// dispatch of the selectors and the result cell. A zeroed block is enough for
// every selector here: no services, no scripting, no image.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "boundary/entry.h"
#include "boundary/filter_globals.h"
#include "boundary/support.h"

namespace {

// Calls ENTRYPOINT1 directly with a block and a slot owned by the fixture, then inspects the
// record whose address the call left in the slot. SetUp counts the live support blocks before the
// first call, and TearDown releases the records and the parameter handle and expects the same
// count again, so a leak fails the test that caused it. A separate test drives SetVersionFlags,
// which works on global flags instead of a record.
class EntryTest : public testing::Test {
protected:
    void SetUp() override {
        block_.hostCapability = 1;
        liveBefore_ = SupportLiveBlocks();
    }
    void TearDown() override {
        // Disarmed first, so that a failure set up by one test cannot reach the next.
        SupportFailAllocation(0);
        // A slot that a test never used is still 0 here, so DisposePtr is also called with null.
        for (intptr_t slot : {slot_, otherSlot_}) DisposePtr(reinterpret_cast<Ptr>(slot));
        DisposeHandle(block_.paramHandle);
        EXPECT_EQ(SupportLiveBlocks(), liveBefore_);
    }

    int16_t Call(int16_t selector, intptr_t* slot = nullptr) {
        // A start value that no test expects, so a call that leaves the result cell unwritten
        // shows up.
        int16_t result = 12345;
        ENTRYPOINT1(selector, &block_, slot ? slot : &slot_, &result);
        return result;
    }
    FilterGlobals* Record(intptr_t slot) const { return reinterpret_cast<FilterGlobals*>(slot); }

    FilterParamBlock block_{};
    intptr_t slot_ = 0;
    intptr_t otherSlot_ = 0;
    int32_t liveBefore_ = 0;
};

TEST_F(EntryTest, TheFirstCallOfAnySelectorCreatesAndInitialisesTheRecord) {
    // 6 and -1 are not valid selectors, yet as first calls they must create the record too. Only
    // selectorParameters starts with dialogPhase set.
    const struct {
        int16_t selector;
        bool dialogPhase;
    } kFirstCalls[] = {{selectorAbout, false},    {selectorParameters, true}, {selectorPrepare, false},
                       {selectorStart, false},    {selectorContinue, false},  {selectorFinish, false},
                       {6, false},                {-1, false}};
    // Built separately from the entry point, as the reference for the table inside each new
    // record.
    uint8_t prepared[kHypotStorageBytes];
    InitHypotTable(prepared);
    for (const auto& first : kFirstCalls) {
        // A fresh slot for every selector makes each call a first call.
        intptr_t slot = 0;
        Call(first.selector, &slot);
        ASSERT_NE(slot, 0) << "selector " << first.selector;
        const FilterGlobals* g = Record(slot);
        EXPECT_EQ(currentGlobals, g);
        EXPECT_EQ(g->hostBlock, &block_);
        EXPECT_EQ(bool(g->dialogPhase), first.dialogPhase) << "selector " << first.selector;
        EXPECT_FALSE(g->reducedRate);
        EXPECT_EQ(std::memcmp(g->hypotStorage, prepared, sizeof prepared), 0);
        EXPECT_EQ(g->sinTable, nullptr);
        EXPECT_EQ(g->threadPool, nullptr);
        DisposePtr(reinterpret_cast<Ptr>(slot));
        DisposeHandle(block_.paramHandle);
        // Cleared after disposal so that TearDown does not release the same handle a second time.
        block_.paramHandle = nullptr;
    }
}

TEST_F(EntryTest, AFailedFirstAllocationLeavesTheSlotEmptyAndTheNextCallTriesAgain) {
    // Makes the next allocation fail, once: the second call below succeeds without a reset.
    SupportFailAllocation(1);
    EXPECT_EQ(Call(selectorFinish), resultOutOfMemory);
    EXPECT_EQ(slot_, 0);
    EXPECT_EQ(Call(selectorFinish), resultOK);
    EXPECT_NE(slot_, 0);
}

TEST_F(EntryTest, ASelectorOutsideZeroToFiveTouchesOnlyTheBlockPointerAndTheResult) {
    // Creates the record beforehand, so its creation is not mistaken for a change made by the bad
    // selector.
    ASSERT_EQ(Call(selectorPrepare), resultOK);
    FilterGlobals* g = Record(slot_);
    for (int16_t selector : {int16_t(6), int16_t(-1), int16_t(32767), int16_t(-32768)}) {
        // Both fields the call may write get marker values before the snapshot is taken. After the
        // call they are checked and set back to the markers, so comparing the whole record shows
        // any other byte that changed.
        g->resultCode = 99;
        g->hostBlock = nullptr;
        std::vector<uint8_t> recordBefore(reinterpret_cast<uint8_t*>(g),
                                          reinterpret_cast<uint8_t*>(g) + sizeof *g);
        FilterParamBlock blockBefore = block_;
        EXPECT_EQ(Call(selector), resultBadSelector) << selector;
        EXPECT_EQ(g->hostBlock, &block_);
        EXPECT_EQ(g->resultCode, resultBadSelector);
        g->resultCode = 99;
        g->hostBlock = nullptr;
        EXPECT_EQ(std::memcmp(recordBefore.data(), g, sizeof *g), 0) << selector;
        EXPECT_EQ(std::memcmp(&blockBefore, &block_, sizeof block_), 0) << selector;
    }
}

TEST_F(EntryTest, TwoSlotsGetTwoRecordsAndTheCallInProgressIsCurrent) {
    ASSERT_EQ(Call(selectorPrepare), resultOK);
    ASSERT_EQ(Call(selectorPrepare, &otherSlot_), resultOK);
    ASSERT_NE(slot_, 0);
    ASSERT_NE(otherSlot_, 0);
    EXPECT_NE(slot_, otherSlot_);
    // The second record was made last, so this shows that currentGlobals follows the slot of the
    // call and not the newest record.
    Call(selectorFinish);
    EXPECT_EQ(currentGlobals, Record(slot_));
    Call(selectorFinish, &otherSlot_);
    EXPECT_EQ(currentGlobals, Record(otherSlot_));
}

TEST_F(EntryTest, TheResultIsClearedOnEveryCall) {
    ASSERT_EQ(Call(selectorPrepare), resultOK);
    // A failing call is followed by a good one, twice, to show that an error kept in the record
    // does not leak into the next result.
    EXPECT_EQ(Call(selectorStart), resultHostLacking);  // no property or aux services
    EXPECT_EQ(Call(selectorFinish), resultOK);
    EXPECT_EQ(Call(6), resultBadSelector);
    EXPECT_EQ(Call(selectorFinish), resultOK);
}

// The Windows-version flags from the system's version word: low byte the major
// version, high bit set on the non-NT family.
TEST(VersionFlags, FollowTheVersionWord) {
    // Example: 0x80000A03 has its high bit set and low byte 3, so it is non-NT below 4 and sets
    // win32sHost alone. Below 4, version4Shell is left as it was, hence the rows that start it at
    // 1.
    const struct {
        const char* name;
        uint32_t word;
        int32_t startFlag4;  // version4Shell before the call
        int32_t windows95, win32s, version4;
    } kWords[] = {
        {"NT 4 and later", 0x1DB10106, 0, 0, 0, 1},
        {"NT below 4", 0x04213303, 0, 0, 0, 0},
        {"NT below 4 leaves the shell flag", 0x04213303, 1, 0, 0, 1},
        {"non-NT below 4", 0x80000A03, 0, 0, 1, 0},
        {"non-NT below 4 leaves the shell flag", 0x80000A03, 1, 0, 1, 1},
        {"non-NT 4 and later", 0xC0000A04, 0, 1, 0, 1},
    };
    for (const auto& w : kWords) {
        // 7 is neither flag value, so both flags must be written on every call, even when the
        // answer is 0.
        windows95Family = 7;
        win32sHost = 7;
        version4Shell = w.startFlag4;
        SetVersionFlags(w.word);
        EXPECT_EQ(windows95Family, w.windows95) << w.name;
        EXPECT_EQ(win32sHost, w.win32s) << w.name;
        EXPECT_EQ(version4Shell, w.version4) << w.name;
    }
    // These are globals of the test program; later tests should find them at zero.
    windows95Family = win32sHost = version4Shell = 0;
}

}  // namespace

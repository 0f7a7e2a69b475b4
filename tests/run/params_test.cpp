// The parameter block and the scripting callbacks, through the entry point of the
// module's own code and a small in-process host.
#include <gtest/gtest.h>

#include "tests/run/fake_host.h"

using fakehost::Host;
using fakehost::ScriptItem;

namespace {

// The ASSERT keeps the reads below off a null block, but it leaves this helper alone: the calling
// test carries on after it. The type is compared as a number, 0 for around center, 1 for out from
// center and 2 for pond ripples.
void ExpectStored(const Host& host, int16_t amount, int16_t ridges, int16_t type) {
    ASSERT_NE(host.Params(), nullptr);
    EXPECT_EQ(host.Params()->Amount, amount);
    EXPECT_EQ(host.Params()->Ridges, ridges);
    EXPECT_EQ(host.Params()->Type, type);
}

TEST(Parameters, FirstRunCreatesTheBlockWithTheDefaults) {
    Host host(20, 30);
    EXPECT_EQ(host.Call(selectorParameters), resultOK);
    ExpectStored(host, 10, 5, 2);
    // The record holds its own copies of the three values, so both places must show the defaults.
    EXPECT_EQ(host.Globals()->Amount, 10);
    EXPECT_EQ(host.Globals()->Ridges, 5);
    EXPECT_EQ(host.Globals()->Type, 2);
    EXPECT_TRUE(host.Globals()->dialogPhase);
}

TEST(Parameters, AnExistingBlockIsNeverReset) {
    Host host(20, 30);
    // ASSERT rather than EXPECT, because the next line writes through Params(), which is null
    // until a call has created the block.
    ASSERT_EQ(host.Call(selectorParameters), resultOK);
    *host.Params() = ParamHandle{-40, 12, styleAroundCenter, {}};
    EXPECT_EQ(host.Call(selectorParameters), resultOK);
    ExpectStored(host, -40, 12, 0);
}

TEST(Parameters, AHostWithoutCapabilityIsRefusedButKeepsTheBlock) {
    Host host(20, 30);
    host.block.hostCapability = 0;
    // The block is filled with the defaults although the call is refused, so its creation must
    // come before the capability check. A later call then finds it and keeps it.
    EXPECT_EQ(host.Call(selectorParameters), resultHostLacking);
    ExpectStored(host, 10, 5, 2);
    host.block.hostCapability = -3;  // read as signed
    EXPECT_EQ(host.Call(selectorParameters), resultHostLacking);
}

TEST(Parameters, AFailedAllocationLeavesNoBlockAndTheNextCallTriesAgain) {
    Host host(20, 30);
    ASSERT_EQ(host.CreateRecord(), resultBadSelector);  // creates the record first
    // Counting starts here: 1 makes the next allocation fail. Without the record created above,
    // that allocation would be the record's and not the block's. The failure is used up by one
    // call, which is why the retry below succeeds without disarming it.
    SupportFailAllocation(1);
    host.block.hostCapability = 0;  // the capability check is skipped after the failure
    EXPECT_EQ(host.Call(selectorParameters), resultOutOfMemory);
    EXPECT_EQ(host.block.paramHandle, nullptr);
    host.block.hostCapability = 1;
    EXPECT_EQ(host.Call(selectorParameters), resultOK);
    ExpectStored(host, 10, 5, 2);
}

// Prepare reads a playing script into the block before anything else.
struct ScriptCase {
    const char* name;
    std::vector<ScriptItem> items;
    // Values expected after Prepare. Each case gets a new host, so a field the script leaves alone
    // must show its default: 10, 5 or 2.
    int16_t amount, ridges, type;
};

// Both pinned cases end at the nearest bound: 500 becomes 100 and -7 becomes 1. In the wrong-kind
// case the integer 0 would read as around center if it were stored, so a type still at 2 shows
// that the entry was ignored.
const ScriptCase kScripts[] = {
    {"all three keys", {{keyAmount, false, -40}, {keyRidges, false, 12}, {keyType, true, int32_t(valueAroundCenter)}}, -40, 12, 0},
    {"any order", {{keyType, true, int32_t(valueOutFromCenter)}, {keyRidges, false, 3}, {keyAmount, false, 7}}, 7, 3, 1},
    {"missing keys keep the stored values", {{keyRidges, false, 9}}, 10, 9, 2},
    {"no keys at all", {}, 10, 5, 2},
    {"amount pinned by the reader", {{keyAmount, false, 500}}, 100, 5, 2},
    {"ridges pinned by the reader", {{keyRidges, false, -7}}, 10, 1, 2},
    {"an unknown style is pond ripples", {{keyType, true, int32_t(FourCC("Zzzz"))}}, 10, 5, 2},
    {"unknown keys are skipped", {{FourCC("Blur"), false, 3}, {keyAmount, false, -1}}, -1, 5, 2},
    {"a repeated key takes the last value", {{keyAmount, false, 5}, {keyAmount, false, 6}}, 6, 5, 2},
    {"the wrong kind for a key leaves it", {{keyAmount, true, int32_t(valueAroundCenter)}, {keyType, false, 0}}, 10, 5, 2},
};

// Instantiated cases run under the suite name Keys/ScriptRead, so the plain ScriptRead tests
// further down form a separate suite and do not use this fixture.
class ScriptRead : public testing::TestWithParam<ScriptCase> {};

TEST_P(ScriptRead, StoresWhatTheReaderReturns) {
    const ScriptCase& c = GetParam();
    Host host(20, 30);
    host.Play(c.items);
    EXPECT_EQ(host.Call(selectorPrepare), resultOK);
    ExpectStored(host, c.amount, c.ridges, c.type);
    // The record's copies must match as well, which holds only if Prepare copies the block after
    // the script has been read into it.
    EXPECT_EQ(host.Globals()->Amount, c.amount);
    EXPECT_EQ(host.Globals()->Type, c.type);
}

INSTANTIATE_TEST_SUITE_P(Keys, ScriptRead, testing::ValuesIn(kScripts),
                         [](const auto& info) {
                             // GoogleTest accepts only letters, digits and underscores here, so
                             // "any order" becomes any_order. Names must still differ after the
                             // replacement. The cast matters because isalnum is undefined for
                             // negative char values.
                             std::string name = info.param.name;
                             for (char& ch : name) if (!isalnum(uint8_t(ch))) ch = '_';
                             return name;
                         });

TEST(ScriptRead, AsksAmountAndRidgesWithTheirRanges) {
    Host host(20, 30);
    host.Play({{keyAmount, false, 1}, {keyRidges, false, 2}});
    ASSERT_EQ(host.Call(selectorPrepare), resultOK);
    // The list is flat, two numbers for each question in the order asked: amount from -100 to 100,
    // then ridges from 1 to 20. The type is not read as a pinned integer and adds no pair.
    EXPECT_EQ(host.record.pinnedRanges, (std::vector<int32_t>{-100, 100, 1, 20}));
}

TEST(ScriptRead, AReaderThatWritesNothingLeavesTheParameter) {
    Host host(20, 30);
    ASSERT_EQ(host.Call(selectorParameters), resultOK);
    *host.Params() = ParamHandle{-33, 4, styleOutFromCenter, {}};
    // The stored -33, 4 and 1 differ from both the defaults and the script, so a value taken from
    // an unwritten variable, a reset or the script itself would show.
    host.record.readerWritesNothing = true;
    host.Play({{keyAmount, false, 50}, {keyRidges, false, 2}, {keyType, true, int32_t(valueAroundCenter)}});
    ASSERT_EQ(host.Call(selectorPrepare), resultOK);
    ExpectStored(host, -33, 4, 1);
}

// Three sources meet in dialogPhase: Parameters sets it, a script being played overrides it either
// way, and without a script it keeps what it had. Each block needs a fresh host, because the flag
// lives in the module's record between calls.
TEST(ScriptRead, PlayModeDecidesTheDialog) {
    {
        Host host(20, 30);  // play mode 1 without Parameters opens the dialog
        host.Play({{keyAmount, false, 1}}, 1);
        ASSERT_EQ(host.Call(selectorPrepare), resultOK);
        EXPECT_TRUE(host.Globals()->dialogPhase);
    }
    {
        Host host(20, 30);  // play mode 0 after Parameters suppresses it
        ASSERT_EQ(host.Call(selectorParameters), resultOK);
        host.Play({{keyAmount, false, 1}}, 0);
        ASSERT_EQ(host.Call(selectorPrepare), resultOK);
        EXPECT_FALSE(host.Globals()->dialogPhase);
    }
    {
        Host host(20, 30);  // nothing to play: Parameters' choice stands
        ASSERT_EQ(host.Call(selectorParameters), resultOK);
        ASSERT_EQ(host.Call(selectorPrepare), resultOK);
        EXPECT_TRUE(host.Globals()->dialogPhase);
    }
}

TEST(ScriptRead, NoScriptingRecordReadsNothing) {
    Host host(20, 30);
    // A missing scripting record is a different case from an empty script: there is no structure
    // to look into at all, and Prepare must still create the block and succeed.
    host.block.scripting = nullptr;
    EXPECT_EQ(host.Call(selectorPrepare), resultOK);
    ExpectStored(host, 10, 5, 2);
}

// Finish records the block's values for the host.
TEST(ScriptWrite, RecordsTheBlockWithTheStyleAsACode) {
    const struct {
        WaveStyle type;
        uint32_t code;
    } kStyles[] = {{styleAroundCenter, valueAroundCenter}, {styleOutFromCenter, valueOutFromCenter},
                   {stylePondRipples, valuePondRipples}};
    for (const auto& style : kStyles) {
        Host host(20, 30);
        ASSERT_EQ(host.Call(selectorPrepare), resultOK);
        *host.Params() = ParamHandle{-17, 8, style.type, {}};
        // Any nonzero start would do. It makes the 0 expected after Finish a value that Finish
        // itself must have written.
        host.scripting.recordMode = 3;
        EXPECT_EQ(host.Call(selectorFinish), resultOK);
        EXPECT_EQ(host.scripting.recordMode, 0);
        // ASSERT, since the lines below index three entries. Their order, amount, ridges, type, is
        // part of what is checked.
        ASSERT_EQ(host.record.recorded.size(), 3u);
        EXPECT_EQ(host.record.recorded[0].key, keyAmount);
        EXPECT_EQ(host.record.recorded[0].value, -17);
        EXPECT_EQ(host.record.recorded[1].key, keyRidges);
        EXPECT_EQ(host.record.recorded[1].value, 8);
        EXPECT_EQ(host.record.recorded[2].key, keyType);
        EXPECT_EQ(uint32_t(host.record.recorded[2].value), style.code);
        EXPECT_EQ(host.scripting.descriptor, &host);  // the recording went to the host
    }
}

// The expected code is the first nonzero one in the order amount, ridges, type: {0, -2, -3} gives
// -2, and {-1, -2, -3} gives -1. A later failure must not overwrite an earlier one.
TEST(ScriptWrite, TheFirstFailedWriteIsReported) {
    const struct {
        int16_t amount, ridges, type, expected;
    } kCases[] = {
        {0, 0, 0, 0}, {-1, 0, 0, -1}, {0, -2, 0, -2}, {0, 0, -3, -3}, {-1, -2, -3, -1}, {0, -2, -3, -2},
    };
    for (const auto& c : kCases) {
        Host host(20, 30);
        // Finish has something to record only when a block exists, and Prepare creates it. Start
        // is not needed for the recording.
        ASSERT_EQ(host.Call(selectorPrepare), resultOK);
        host.record.failPut[0] = c.amount;
        host.record.failPut[1] = c.ridges;
        host.record.failPut[2] = c.type;
        EXPECT_EQ(host.Call(selectorFinish), c.expected)
            << c.amount << " " << c.ridges << " " << c.type;
    }
}

TEST(ScriptWrite, AWriterWithoutEntriesIsAHostLacking) {
    Host host(20, 30);
    ASSERT_EQ(host.Call(selectorPrepare), resultOK);
    // One missing entry is enough for the refusal, even with the others in place. Prepare has
    // already succeeded, so the writer's entries are first needed at Finish.
    host.writer.putEnumerated = nullptr;
    EXPECT_EQ(host.Call(selectorFinish), resultHostLacking);
}

}  // namespace

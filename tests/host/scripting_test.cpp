// The host's scripting records, used as the support library and the module use
// them: a played descriptor read key by key at Prepare, a recorded one written at
// Finish and kept by the session after a successful run.
#include <gtest/gtest.h>

#include "boundary/support.h"
#include "host/session/session.h"
#include "tests/common/pictures.h"
#include "tests/host/fake_module.h"

namespace {

using fake::Module;

// One key as the reader delivered it: the getter's return code, and either the integer or the
// enumerated code cast to int32_t.
struct Read {
    uint32_t key;
    int16_t code;
    int32_t value;
};

// Reads every key of the playing descriptor: integers pinned to [-100, 100] (or
// with the wrong getter, when `swap` is set), enumerated values as codes.
std::vector<Read> ReadAll(FilterParamBlock& b, bool swap, int16_t* result) {
    // The callback captures nothing and ignores its void* argument, so the getter choice goes in
    // and the reads come out through statics. They outlive the call, hence the clear; the caller
    // receives a copy that a later call cannot change.
    static std::vector<Read> reads;
    static bool swapGetters;
    reads.clear();
    swapGetters = swap;
    UtilReadDescriptors(nullptr, b.scripting, b.scriptingServices,
                        [](void*, ScriptingParams* s, DescriptorToken* token, int16_t* cell) -> uint8_t {
                            uint32_t key = 0;
                            int32_t type = -1;
                            while (s->reader->nextKey(*token, &key, &type, nullptr)) {
                                // These starting values show whether a getter wrote anything: an
                                // untouched integer cell stays -999 and an untouched code cell
                                // stays 0.
                                int32_t value = -999;
                                uint32_t code = 0;
                                // Type 0 marks an integer key. With the getters swapped, an
                                // integer key goes to getEnumerated and every other type to
                                // getPinnedInteger.
                                const bool integer = (type == 0) != swapGetters;
                                const int16_t answer =
                                    integer ? s->reader->getPinnedInteger(*token, -100, 100, &value)
                                            : s->reader->getEnumerated(*token, &code);
                                reads.push_back(Read{key, answer, integer ? value : int32_t(code)});
                            }
                            *cell = 0;
                            return true;
                        },
                        result);
    return reads;
}

TEST(Scripting, PlayedKeysAreReadWithTheirGetters) {
    Module m;
    std::vector<Read> reads;
    // Starts at -1, so the 0 checked below must have come from the callback's cell.
    int16_t result = -1;
    int16_t playMode = -1;
    m[selectorPrepare] = [&](FilterParamBlock& b) {
        playMode = b.scripting->playMode;
        reads = ReadAll(b, false, &result);
        return int16_t(0);
    };
    FilterSession session(Module::Entry, PatternImage(2, 2, 1, 0), SessionOptions());
    RunRequest request;
    request.play = true;
    request.playMode = 1;
    // The fields are key, enumerated flag, type and value. The 500 lies outside the reader's range
    // of -100 to 100 and the -3 inside it, so one is pinned and the other passes unchanged.
    request.script.items = {{FourCC("Amnt"), false, 0, 500},
                            {FourCC("NmbR"), false, 0, -3},
                            {FourCC("WvTy"), true, FourCC("WvTy"), int32_t(FourCC("OtFr"))}};
    session.Run(request);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(playMode, 1);
    ASSERT_EQ(reads.size(), 3u);
    EXPECT_EQ(reads[0].value, 100);  // pinned to the range the reader was given
    EXPECT_EQ(reads[1].value, -3);
    EXPECT_EQ(reads[2].value, int32_t(FourCC("OtFr")));
    for (const Read& r : reads) EXPECT_EQ(r.code, 0);
}

TEST(Scripting, TheWrongGetterAnswersAnErrorAndWritesNothing) {
    Module m;
    std::vector<Read> reads;
    int16_t result = -1;
    m[selectorPrepare] = [&](FilterParamBlock& b) {
        reads = ReadAll(b, true, &result);
        return int16_t(0);
    };
    FilterSession session(Module::Entry, PatternImage(2, 2, 1, 0), SessionOptions());
    RunRequest request;
    request.play = true;
    // With the getters swapped, the integer key is asked for a code and the enumerated key for an
    // integer, so each of the two getters meets the wrong kind once.
    request.script.items = {{FourCC("Amnt"), false, 0, 5}, {FourCC("WvTy"), true, FourCC("WvTy"), 7}};
    session.Run(request);
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(reads[0].code, kReadWrongKind);
    EXPECT_EQ(reads[0].value, 0);  // the code cell stayed as it was
    EXPECT_EQ(reads[1].code, kReadWrongKind);
    EXPECT_EQ(reads[1].value, -999);
}

// At file scope because the callback below captures nothing and has to hand its codes out this
// way.
int16_t getterCodes[3];

TEST(Scripting, GettersWithoutACurrentKeyOrWithABadRangeFail) {
    Module m;
    int16_t result = -1;
    m[selectorPrepare] = [&](FilterParamBlock& b) {
        UtilReadDescriptors(nullptr, b.scripting, nullptr,
                            [](void*, ScriptingParams* s, DescriptorToken* token, int16_t* cell) -> uint8_t {
                                int32_t value = 0;
                                uint32_t key = 0;
                                // No nextKey call has been made yet, so the token stands before
                                // the first key.
                                getterCodes[0] = s->reader->getPinnedInteger(*token, 0, 1, &value);
                                s->reader->nextKey(*token, &key, nullptr, nullptr);
                                // Amnt is the current key here, so only the range of 5 to 1 can
                                // make this call fail.
                                getterCodes[1] = s->reader->getPinnedInteger(*token, 5, 1, &value);
                                // The script holds a single key, so this second step runs off the
                                // end and leaves no current key.
                                s->reader->nextKey(*token, &key, nullptr, nullptr);
                                getterCodes[2] = s->reader->getPinnedInteger(*token, 0, 1, &value);
                                *cell = 0;
                                return true;
                            },
                            &result);
        return int16_t(0);
    };
    FilterSession session(Module::Entry, PatternImage(2, 2, 1, 0), SessionOptions());
    RunRequest request;
    request.play = true;
    request.script.items = {{FourCC("Amnt"), false, 0, 5}};
    session.Run(request);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(getterCodes[0], kReadNoKey);     // before the first key
    EXPECT_EQ(getterCodes[1], kReadBadRange);  // minimum above maximum
    EXPECT_EQ(getterCodes[2], kReadNoKey);     // after the last key
}

// A Finish that records Amount 42 and Type "PndR".
int16_t RecordAtFinish(FilterParamBlock& b) {
    int16_t result = 0;
    UtilWriteDescriptors(nullptr, b.scripting, b.scriptingServices,
                         [](void*, ScriptingParams* s, DescriptorToken* token, int16_t* cell) -> uint8_t {
                             // The callback sets the record mode in the scripting block itself,
                             // before it writes any key.
                             s->recordMode = 0;
                             *cell = s->writer->putInteger(*token, FourCC("Amnt"), 42);
                             s->writer->putEnumerated(*token, FourCC("WvTy"), FourCC("WvTy"), FourCC("PndR"));
                             // The return value repeats what the cell says: true only when the
                             // integer was written with code 0.
                             return *cell == 0;
                         },
                         &result);
    return result;
}

// A failed Start is still followed by Finish, so RecordAtFinish runs in both passes. What differs
// is that the session has to drop the descriptor when an earlier step failed.
TEST(Scripting, WhatFinishRecordsIsKeptAfterASuccessfulRunOnly) {
    for (bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "failed run" : "successful run");
        Module m;
        m[selectorFinish] = RecordAtFinish;
        // Only Start is replaced; Finish keeps its recorder, so there is something to discard.
        if (fails) m[selectorStart] = [](FilterParamBlock&) { return int16_t(-108); };
        FilterSession session(Module::Entry, PatternImage(2, 2, 1, 0), SessionOptions());
        session.Run(RunRequest());
        if (fails) {
            EXPECT_FALSE(session.Recorded().has_value());
            continue;
        }
        ASSERT_TRUE(session.Recorded().has_value());
        const std::vector<ScriptItem>& items = session.Recorded()->items;
        // Items come back in the order in which they were put: the integer first, then the
        // enumerated value with its type.
        ASSERT_EQ(items.size(), 2u);
        EXPECT_EQ(items[0].key, FourCC("Amnt"));
        EXPECT_FALSE(items[0].enumerated);
        EXPECT_EQ(items[0].value, 42);
        EXPECT_TRUE(items[1].enumerated);
        EXPECT_EQ(items[1].type, FourCC("WvTy"));
        EXPECT_EQ(uint32_t(items[1].value), FourCC("PndR"));
    }
}

// Playing and recording must stay apart in the session: a successful run that was given a script
// but wrote none leaves Recorded() empty.
TEST(Scripting, APlayedDescriptorIsNotTakenForARecordedOne) {
    Module m;  // reads nothing, records nothing
    FilterSession session(Module::Entry, PatternImage(2, 2, 1, 0), SessionOptions());
    RunRequest request;
    request.play = true;
    request.script.items = {{FourCC("Amnt"), false, 0, 5}};
    EXPECT_TRUE(session.Run(request).Succeeded());
    EXPECT_FALSE(session.Recorded().has_value());
}

}  // namespace

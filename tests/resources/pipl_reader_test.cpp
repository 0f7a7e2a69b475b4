// The module's property list as the generator writes it, and the host's reader
// of property lists, on that list and on damaged copies of it. Damaged lists are
// handed over in buffers of exactly their size, so that a read past the end shows
// (under AddressSanitizer in the native build).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "boundary/host_block.h"
#include "host/session/pipl_reader.h"
#include "resources/pipl_data.h"
#include "tests/resources/expected_pipl.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A fresh copy on each call, so a test can damage it without touching the shared array.
Bytes ModuleList() { return Bytes(kModulePipl, kModulePipl + kModulePiplSize); }

// Parses `size` bytes from a heap block of exactly that size.
bool ParseExact(const Bytes& list, size_t size, std::vector<PiplProperty>* properties,
                std::string* error) {
    // For size 0 this is still a valid non-null pointer to no bytes, so even a one-byte read is
    // out of bounds. The copy is skipped in that case.
    std::unique_ptr<uint8_t[]> block(new uint8_t[size]);
    if (size) std::memcpy(block.get(), list.data(), size);
    return ParsePipl(block.get(), size, properties, error);
}

// Writes least significant byte first, as the list stores its numbers. The cast to unsigned makes
// the shift well defined for negative values: -4 becomes FC FF FF FF.
void Store32(Bytes& list, size_t offset, int32_t value) {
    for (int i = 0; i < 4; ++i) list[offset + size_t(i)] = uint8_t(uint32_t(value) >> (8 * i));
}

std::vector<PiplProperty> ParsedModuleList() {
    std::vector<PiplProperty> properties;
    std::string error;
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(ParsePipl(kModulePipl, kModulePiplSize, &properties, &error)) << error;
    return properties;
}

// The first property with `key`; the test fails when there is none.
PiplProperty* Find(std::vector<PiplProperty>& properties, const std::string& key) {
    // The result points into the caller's vector, so a test can change the property in place; it
    // is valid until the vector reallocates or is destroyed.
    for (PiplProperty& property : properties)
        if (FourCCText(property.key) == key) return &property;
    ADD_FAILURE() << "no property " << key;
    // Gives callers something to dereference after the failure is recorded, so the test ends with
    // a message and not a crash.
    static PiplProperty none;
    return &none;
}

TEST(ModulePropertyList, IsLaidOutByteForByte) { ExpectPiplLayout(kModulePipl, kModulePiplSize); }

TEST(PiplReader, ReadsEveryPropertyOfTheModulesList) {
    std::vector<PiplProperty> properties = ParsedModuleList();
    const std::vector<ExpectedProperty>& expected = ExpectedProperties();
    // Fatal, because the loop indexes both lists with one counter.
    ASSERT_EQ(properties.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].key);
        EXPECT_EQ(properties[i].vendor, kHostSignature);
        EXPECT_EQ(FourCCText(properties[i].key), expected[i].key);
        EXPECT_EQ(properties[i].id, expected[i].id);
        EXPECT_EQ(properties[i].offset, expected[i].offset);
        EXPECT_EQ(properties[i].data, expected[i].data);
    }
}

TEST(PiplReader, DecodesWhatTheHostNeeds) {
    std::vector<PiplProperty> properties = ParsedModuleList();
    std::string entry, text, error;
    ASSERT_TRUE(PiplEntryPoint(properties, &entry, &error)) << error;
    EXPECT_EQ(entry, "ENTRYPOINT1");

    const struct {
        const char* key;
        const char* text;
    } texts[] = {{"name", "Wavelle"}, {"eMNA", "QVNRPR Wavelle"}, {"catg", "Distort"}};
    for (const auto& expected : texts) {
        ASSERT_TRUE(PiplLengthText(*Find(properties, expected.key), &text, &error)) << error;
        EXPECT_EQ(text, expected.text);
    }

    PiplScripting scripting;
    ASSERT_TRUE(DecodePiplScripting(*Find(properties, "hstm"), &scripting, &error)) << error;
    // The bytes "rtlF" in the list read back as "Fltr", since codes are stored least significant
    // byte first.
    EXPECT_EQ(scripting.classCode, FourCC("Fltr"));
    EXPECT_EQ(scripting.eventCode, FourCC("WvLe"));
    EXPECT_EQ(scripting.flags, 128);

    PiplFilterRecord record;
    ASSERT_TRUE(DecodePiplFilterRecord(*Find(properties, "aFLT"), &record, &error)) << error;
    EXPECT_EQ(record.name, "QVNRPR Wavelle");
    EXPECT_EQ(record.parameterCount, 16);

    // Counts only the "aPAR" records, so it serves both as the expected id and as the index into
    // the table.
    int id = 0;
    for (const PiplProperty& property : properties) {
        if (property.key != FourCC("aPAR")) continue;
        SCOPED_TRACE(id);
        const ExpectedParameter& expected = kExpectedParameters[id];
        PiplParameter parameter;
        ASSERT_TRUE(DecodePiplParameter(property, &parameter, &error)) << error;
        EXPECT_EQ(property.id, id);
        EXPECT_EQ(parameter.number, id + 1);
        EXPECT_EQ(parameter.name, expected.name);
        EXPECT_EQ(parameter.kind, expected.kind);
        EXPECT_EQ(parameter.width, expected.width);
        // Exact comparison is right here: the bounds are small whole numbers whose bits are
        // copied, not calculated.
        for (int i = 0; i < 4; ++i) EXPECT_EQ(parameter.ranges[i], expected.ranges[i]);
        ++id;
    }
    // Without this the test would pass on a list with no parameter records, as the loop body would
    // never get past its first line.
    EXPECT_EQ(id, 16);
}

TEST(PiplReader, DescribesTheModulesList) {
    std::string text = DescribePipl(ParsedModuleList());
    // Each line is searched for by itself, so neither the order nor the other lines of the listing
    // are fixed. Numbers appear as a value and as stored bytes: 0x00040000 is 00 00 04 00 in the
    // list.
    for (const char* line : {
             "  kind  kind         KFLT (filter module)\n",
             "  name  name         Wavelle\n",
             "  catg  category     Distort\n",
             "  wx86  entry point  ENTRYPOINT1\n",
             "  vers  version      0x00040000 (00 00 04 00)\n",
             "  mode  modes        0x0000C059 (59 C0 00 00)\n",
             "  hstm  scripting    class Fltr, event WvLe, flags 128\n",
             "  aFLT  filter       QVNRPR Wavelle, 16 parameter records\n",
             "  aPAR  parameter    id  0  #1   Amount               kind 2  width 2  "
             "range -100 to 100, -100 to 100\n",
             "  aPAR  parameter    id 15  #16  clipCol              kind 7  width 4  "
             "no range\n",
         })
        EXPECT_NE(text.find(line), std::string::npos) << line << "in\n" << text;
    // These are the words the listing uses for a property it cannot decode and for a disagreeing
    // parameter count; an intact list must have neither.
    EXPECT_EQ(text.find("malformed"), std::string::npos) << text;
    EXPECT_EQ(text.find("note"), std::string::npos) << text;
}

TEST(PiplReader, RefusesTheListTruncatedAtEveryLength) {
    Bytes list = ModuleList();
    // Runs from 0 to 2305 bytes, so a cut falls in the header and in the head and data of every
    // property.
    for (size_t size = 0; size < list.size(); ++size) {
        // Starts with one element, so that finding it empty afterwards proves the reader clears
        // the output on failure.
        std::vector<PiplProperty> properties(1);
        std::string error;
        EXPECT_FALSE(ParseExact(list, size, &properties, &error)) << size;
        EXPECT_FALSE(error.empty()) << size;
        EXPECT_TRUE(properties.empty()) << size;
    }
}

// Each row overwrites one number in an otherwise intact list. Length 104 at 2202 puts the end at
// 2206 + 104 = 2310, past 2306. The huge length at 22 has its data at 26, and the sum of the two
// no longer fits an int32, so a bounds check done in 32 bits would wrap.
struct DamageCase {
    const char* name;
    size_t offset;  // of the int32 (or, for the version, int16) overwritten
    int32_t value;
    const char* reason;  // part of the error
};

// Offsets in the module's list: count at 6; property 0's length at 22; property 5
// ("ePVR") at 146, its length at 158; the last property at 2190, its length at 2202.
const DamageCase kDamage[] = {
    {"another version", 0, 2, "version 2 is not 1"},
    {"negative count", 6, -1, "count -1 is negative"},
    {"count beyond what the bytes could hold", 6, 0x7FFFFFFF, "too large for a list of 2306 bytes"},
    {"one property more than there is", 6, 32, "property 31 at byte 2306: the list ends inside"},
    {"negative length", 158, -4, "length -4 is negative"},
    {"most negative length", 158, INT32_MIN, "is negative"},
    {"length one word past the end", 2202, 104, "length 104 runs past the end"},
    {"huge length", 22, 0x7FFFFFF0, "runs past the end"},
};

TEST(PiplReader, RefusesDamagedLists) {
    for (const DamageCase& damage : kDamage) {
        SCOPED_TRACE(damage.name);
        Bytes list = ModuleList();
        // The version is just two bytes wide; Store32 here would also overwrite half of the number
        // that follows it.
        if (damage.offset == 0)
            list[0] = uint8_t(damage.value), list[1] = 0;
        else
            Store32(list, damage.offset, damage.value);
        std::vector<PiplProperty> properties;
        std::string error;
        EXPECT_FALSE(ParseExact(list, list.size(), &properties, &error));
        EXPECT_NE(error.find(damage.reason), std::string::npos) << error;
        // Several of these lists fail only after earlier properties were read, and those must not
        // be handed back either.
        EXPECT_TRUE(properties.empty());
    }
}

TEST(PiplReader, EntryPointNeedsAFilterKindAndATerminatedName) {
    // Giving a property another key has the effect of removing it, while the rest of the list
    // stays as parsed. The bytes S R P K read back as "KPRS".
    const struct {
        const char* name;
        void (*damage)(std::vector<PiplProperty>&);
        const char* reason;
    } cases[] = {
        {"no kind", [](std::vector<PiplProperty>& p) { Find(p, "kind")->key = FourCC("xxxx"); },
         "no \"kind\""},
        {"another kind",
         [](std::vector<PiplProperty>& p) { Find(p, "kind")->data = {'S', 'R', 'P', 'K'}; },
         "kind \"KPRS\" is not a filter module"},
        {"kind too short", [](std::vector<PiplProperty>& p) { Find(p, "kind")->data.resize(3); },
         "\"kind\" has 3 bytes of data, needs 4"},
        {"no entry point",
         [](std::vector<PiplProperty>& p) { Find(p, "wx86")->key = FourCC("wx64"); },
         "names no entry point"},
        {"unterminated name",
         [](std::vector<PiplProperty>& p) { Find(p, "wx86")->data.assign(12, 'A'); },
         "not zero-terminated"},
        {"no data", [](std::vector<PiplProperty>& p) { Find(p, "wx86")->data.clear(); },
         "not zero-terminated"},
        {"empty name", [](std::vector<PiplProperty>& p) { Find(p, "wx86")->data.assign(4, 0); },
         "name is empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Parsed again for each case, so the damage does not add up.
        std::vector<PiplProperty> properties = ParsedModuleList();
        c.damage(properties);
        // A marker value: the check at the end shows that a refused call leaves the caller's
        // string alone.
        std::string entry = "unchanged", error;
        EXPECT_FALSE(PiplEntryPoint(properties, &entry, &error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_EQ(entry, "unchanged");
    }
}

// The reader takes whatever lengths the list gives; the property decoders then
// refuse data too short for its record.
TEST(PiplReader, DecodersRefuseShortRecords) {
    std::vector<PiplProperty> properties = ParsedModuleList();
    std::string error, text;
    PiplProperty* parameter = Find(properties, "aPAR");
    // One byte less than the record needs. The other two records below are cut in the same way, to
    // 67 of 68 and 19 of 20 bytes.
    parameter->data.resize(99);
    PiplParameter decoded;
    EXPECT_FALSE(DecodePiplParameter(*parameter, &decoded, &error));
    EXPECT_NE(error.find("has 99 bytes of data, needs 100"), std::string::npos) << error;

    PiplProperty* filter = Find(properties, "aFLT");
    filter->data.resize(67);
    PiplFilterRecord record;
    EXPECT_FALSE(DecodePiplFilterRecord(*filter, &record, &error));
    EXPECT_NE(error.find("needs 68"), std::string::npos) << error;

    PiplProperty* scripting = Find(properties, "hstm");
    scripting->data.resize(19);
    PiplScripting decodedScripting;
    EXPECT_FALSE(DecodePiplScripting(*scripting, &decodedScripting, &error));

    // A length byte promising more characters than the data holds.
    PiplProperty* name = Find(properties, "name");
    // Leaves the length byte, still 7, and four characters.
    name->data.resize(5);
    EXPECT_FALSE(PiplLengthText(*name, &text, &error));
    EXPECT_NE(error.find("text of 7 characters runs past its 5 bytes"), std::string::npos) << error;

    // The listing marks what it cannot decode and goes on.
    text = DescribePipl(properties);
    EXPECT_NE(text.find("  name  name         malformed: "), std::string::npos) << text;
    EXPECT_NE(text.find("  catg  category     Distort\n"), std::string::npos) << text;
}

// Every property cut to every shorter length: the listing never reads outside
// the property's data.
TEST(PiplReader, DescribesEveryTruncatedProperty) {
    const std::vector<PiplProperty> intact = ParsedModuleList();
    for (size_t i = 0; i < intact.size(); ++i) {
        // The full length is left out; everything from no data to one byte short is tried.
        for (size_t length = 0; length < intact[i].data.size(); ++length) {
            std::vector<PiplProperty> properties = intact;
            const Bytes& data = intact[i].data;
            // Built as a new vector, so its storage is made for the shorter length. Shrinking the
            // old one would leave the cut bytes allocated behind the end, where a stray read could
            // go unnoticed.
            properties[i].data = Bytes(data.begin(), data.begin() + std::ptrdiff_t(length));
            // The text itself hardly matters here; the point is to run the listing over every cut,
            // where a read outside the data can be caught.
            EXPECT_FALSE(DescribePipl(properties).empty());
        }
    }
}

TEST(PiplReader, NotesAParameterCountThatDisagrees) {
    std::vector<PiplProperty> properties = ParsedModuleList();
    // Drops the last "aPAR" record. "aFLT" is left alone and still counts 16.
    properties.pop_back();
    std::string text = DescribePipl(properties);
    EXPECT_NE(text.find("note: \"aFLT\" counts 16 parameter records, the list has 15"),
              std::string::npos)
        << text;
}

TEST(PiplReader, ShowsUnprintableCodesAsQuestionMarks) {
    EXPECT_EQ(FourCCText(FourCC("kind")), "kind");
    // From the most significant byte down: 00 and 7F are control codes and become question marks,
    // 41 and 42 are "A" and "B".
    EXPECT_EQ(FourCCText(0x00417F42), "?A?B");
}

}  // namespace

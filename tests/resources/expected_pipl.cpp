/*
 * Builds the expected bytes of the property list and compares a given list with them. Fifteen
 * properties are written as literals and sixteen more are encoded from the parameter table, which
 * other tests also read in decoded form. The finished list is built on first use and then shared.
 * The check walks it in order, testing the size before any byte is read, then each property at its
 * fixed offset, and finally that the last one ends where the list ends.
 */
#include "tests/resources/expected_pipl.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using Bytes = std::vector<uint8_t>;

// The bytes of a string literal, without the literal's own terminator.
template <size_t N>
Bytes Lit(const char (&text)[N]) {
    // The length comes from the array type, so zeros inside the text are kept, which strlen would
    // not do.
    return Bytes(text, text + N - 1);
}

// Shifting gives the least significant byte first on any machine: 0xC059 becomes 59 C0 00 00.
void Put32(Bytes& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

// 100 bytes: name (32), number, kind, word 40, four doubles, word 76, width, 16 zeros.
Bytes ParameterBytes(const ExpectedParameter& parameter, int32_t number) {
    // The vector starts as zeros, which pad the name; the copy leaves out the terminator. A name
    // must fit in these 32 bytes.
    Bytes out(32, 0);
    std::memcpy(out.data(), parameter.name, std::strlen(parameter.name));
    for (int32_t word : {number, parameter.kind, parameter.word40}) Put32(out, uint32_t(word));
    for (double bound : parameter.ranges) {
        uint64_t bits;
        // Copies the bit pattern, then writes the low half first. 100.0 is 0x4059000000000000,
        // stored as 00 00 00 00 00 00 59 40.
        std::memcpy(&bits, &bound, 8);
        Put32(out, uint32_t(bits));
        Put32(out, uint32_t(bits >> 32));
    }
    for (int32_t word : {parameter.word76, parameter.width}) Put32(out, uint32_t(word));
    // 84 bytes are written by now; the resize adds the 16 zeros.
    out.resize(100, 0);
    return out;
}

// Length bytes stand in a literal of their own because a hex escape takes every hex digit after
// it: "\x07Distort" would swallow the D.
std::vector<ExpectedProperty> BuildExpected() {
    // Four-character codes are stored least significant byte first: "KFLT" is
    // written "TLFK". Text ends with 1 to 4 zeros up to a multiple of 4.
    std::vector<ExpectedProperty> list = {
        {"kind", 0, 10, Lit("TLFK")},
        {"name", 0, 30, Lit("\x07" "Wavelle" "\0\0\0\0")},
        {"eMNA", 0, 58, Lit("\x0E" "QVNRPR Wavelle" "\0")},
        {"catg", 0, 90, Lit("\x07" "Distort" "\0\0\0\0")},
        {"wx86", 0, 118, Lit("ENTRYPOINT1" "\0")},
        {"ePVR", 0, 146, Lit("\x02\x00\x03\x00")},
        {"eSVR", 0, 166, Lit("\x03\x00\x00\x00")},
        {"eVER", 0, 186, Lit("\x00\x06\x30\x00")},
        {"vers", 0, 206, Lit("\x00\x00\x04\x00")},
        {"prty", 0, 226, Lit("\0\0\0\0")},
        {"mode", 0, 246, Lit("\x59\xC0\x00\x00")},
        {"host", 0, 266, Lit("TSHQ")},
        {"fici", 0, 286,
         Lit("\x01\x01\x00\x00" "\x01\x01\x00\x00" "\x0A\x01\x00\x00" "\x04\x04\x04\x00"
             "\x04\x04\x04\x00" "\x0A\x01\x00\x00" "\x0A\x01\x00\x00")},
        {"hstm", 0, 330, Lit("\0\0\0\0" "rtlF" "eLvW" "\x80\x00" "\0\0\0\0\0\0")},
        {"aFLT", 0, 366,
         Lit("\x01\0\0\0" "\x02\0\0\0" "\0\0\0\0" "\x5C\x00\x01\x00" "\x10\0\0\0"
             "QVNRPR Wavelle" "\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0"
             "\0\0\0")},
    };
    // A record takes 16 bytes of head and 100 of data, hence the step of 116; the last starts at
    // 450 + 15 * 116 = 2190. Ids count from 0, parameter numbers from 1.
    for (int32_t id = 0; id < 16; ++id)
        list.push_back({"aPAR", id, 450 + 116 * size_t(id),
                        ParameterBytes(kExpectedParameters[id], id + 1)});
    return list;
}

}  // namespace

// The extern declaration in the header gives this const array external linkage; without it the
// array would be local to this file.
const ExpectedParameter kExpectedParameters[16] = {
    {"Amount", 2, 2, {-100, 100, -100, 100}, 8, 2},
    {"Ridges", 2, 2, {1, 20, 1, 20}, 8, 2},
    {"Type", 2, 0, {0, 0, 0, 0}, 0, 2},
    {"sin table pointer", 0, 0, {0, 0, 0, 0}, 0, 4},
    {"cos table pointer", 0, 0, {0, 0, 0, 0}, 0, 4},
    {"index table pointer", 0, 0, {0, 0, 0, 0}, 0, 4},
    {"rows", 2, 0, {0, 0, 0, 0}, 0, 2},
    {"cols", 2, 0, {0, 0, 0, 0}, 0, 2},
    {"xcent", 2, 0, {0, 0, 0, 0}, 0, 2},
    {"ycent", 2, 0, {0, 0, 0, 0}, 0, 2},
    {"maxrad", 2, 0, {0, 0, 0, 0}, 0, 2},
    {"totalrows", 3, 0, {0, 0, 0, 0}, 0, 4},
    {"unsqueeze", 7, 0, {0, 0, 0, 0}, 0, 4},
    {"squeeze", 7, 0, {0, 0, 0, 0}, 0, 4},
    {"clipRow", 7, 0, {0, 0, 0, 0}, 0, 4},
    {"clipCol", 7, 0, {0, 0, 0, 0}, 0, 4},
};

const std::vector<ExpectedProperty>& ExpectedProperties() {
    static const std::vector<ExpectedProperty> list = BuildExpected();
    return list;
}

void ExpectPiplLayout(const uint8_t* bytes, size_t size) {
    // Fatal, since the reads below rely on the size.
    ASSERT_EQ(size, kExpectedPiplBytes);
    // int16 version 1, int32 0, int32 count 31.
    EXPECT_EQ(Bytes(bytes, bytes + 10), Lit("\x01\x00" "\0\0\0\0" "\x1F\0\0\0"));
    for (const ExpectedProperty& property : ExpectedProperties()) {
        SCOPED_TRACE(std::string(property.key) + " id " + std::to_string(property.id));
        // Keeps the head and data of this property inside the buffer before any pointer into it is
        // used.
        ASSERT_LE(property.offset + 16 + property.data.size(), size);
        const uint8_t* at = bytes + property.offset;
        EXPECT_EQ(Bytes(at, at + 4), Lit("TSHQ"));
        const char* key = property.key;
        // The key is stored reversed, "kind" as "dnik". The outer parentheses protect the commas
        // from the macro.
        EXPECT_EQ(Bytes(at + 4, at + 8), (Bytes{uint8_t(key[3]), uint8_t(key[2]), uint8_t(key[1]),
                                                uint8_t(key[0])}));
        Bytes header;
        Put32(header, uint32_t(property.id));
        Put32(header, uint32_t(property.data.size()));
        EXPECT_EQ(Bytes(at + 8, at + 16), header) << "id and length";
        EXPECT_EQ(Bytes(at + 16, at + 16 + property.data.size()), property.data) << "data";
    }
    const ExpectedProperty& last = ExpectedProperties().back();
    EXPECT_EQ(last.offset + 16 + last.data.size(), size) << "nothing follows the last property";
}

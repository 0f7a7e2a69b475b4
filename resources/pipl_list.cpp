// The module's property list, resource "PIPL" 16250: how the host learns, without
// running any of the module's code, what the module is (kind, name, menu category,
// entry point, versions, modes, scripting terms and its parameter records).
//
// Layout, little-endian throughout: int16 version 1, int32 0, int32 count, then
// every property as vendor, key (four-character codes), int32 id, int32 length and
// `length` bytes of data. A four-character code is stored as a 32-bit value whose
// first character is the most significant byte, so "kind" appears as "dnik".
// Text is followed by 1 to 4 zero bytes up to a multiple of 4; all other data
// already has a length that is a multiple of 4.
//
// The values of "ePVR" to "fici" and the numbers of "hstm", "aFLT" and "aPAR"
// other than names, ranges and widths are the host's to interpret; the module
// stores them exactly as below.
#include <cstring>
#include <initializer_list>
#include <iterator>

#include "boundary/property_list.h"
#include "params/vocabulary.h"
#include "resources/resgen.h"

namespace {

// The filter's name with its maker's, in "eMNA" and in the filter's record.
constexpr char kFilterTitle[] = "QVNRPR Wavelle";


// One property's data, appended field by field.
class Data {
public:
    Data& I16(int16_t value) {
        PutU16(bytes_, uint16_t(value));
        return *this;
    }
    Data& I32(int32_t value) {
        PutU32(bytes_, uint32_t(value));
        return *this;
    }
    // A four-character code (FourCC).
    Data& Code(uint32_t code) {
        PutU32(bytes_, code);
        return *this;
    }
    Data& Raw(std::initializer_list<uint8_t> raw) {
        bytes_.insert(bytes_.end(), raw);
        return *this;
    }
    Data& Append(const Bytes& more) {
        bytes_.insert(bytes_.end(), more.begin(), more.end());
        return *this;
    }
    Data& Zeros(size_t count) {
        bytes_.insert(bytes_.end(), count, 0);
        return *this;
    }
    Data& Double(double value) {
        uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        PutU32(bytes_, uint32_t(bits));
        PutU32(bytes_, uint32_t(bits >> 32));
        return *this;
    }
    // Characters then zeros up to `width`; at least one zero must fit.
    Data& FixedText(const char* text, size_t width) {
        size_t length = std::strlen(text);
        if (length >= width) tooLong_ = text;
        bytes_.insert(bytes_.end(), text, text + (length < width ? length : width));
        return Zeros(length < width ? width - length : 0);
    }
    // One length byte, then the characters, then the text padding.
    Data& LengthText(const char* text) {
        size_t length = std::strlen(text);
        if (length > 255) tooLong_ = text;
        bytes_.push_back(uint8_t(length));
        bytes_.insert(bytes_.end(), text, text + length);
        return PadText();
    }
    // The characters, then the text padding, whose first zero ends the text.
    Data& ZeroText(const char* text) {
        bytes_.insert(bytes_.end(), text, text + std::strlen(text));
        return PadText();
    }

    const Bytes& bytes() const { return bytes_; }
    const char* tooLong() const { return tooLong_; }

private:
    // 1 to 4 zero bytes up to the next multiple of 4.
    Data& PadText() { return Zeros(4 - bytes_.size() % 4); }

    Bytes bytes_;
    const char* tooLong_ = nullptr;
};

// One "aPAR" record: a parameter or a global field of the module.
struct ParameterRecord {
    const char* name;
    int32_t kind;       // the host's value kind
    int32_t word40;     // host-defined; 2 for the two slider parameters
    double ranges[4];   // minimum and maximum, twice; all zero: no range
    int32_t word76;     // host-defined; 8 for the two slider parameters
    int32_t width;      // bytes of the value as the host sees it
};

// Numbered from 1 in this order; the id of each record is its number less one.
// The widths are the records' own, even where the module's field is wider.
const ParameterRecord kParameters[] = {
    {"Amount", 2, 2, {kAmountMin, kAmountMax, kAmountMin, kAmountMax}, 8, 2},
    {"Ridges", 2, 2, {kRidgesMin, kRidgesMax, kRidgesMin, kRidgesMax}, 8, 2},
    {"Type", 2, 0, {}, 0, 2},
    {"sin table pointer", 0, 0, {}, 0, 4},
    {"cos table pointer", 0, 0, {}, 0, 4},
    {"index table pointer", 0, 0, {}, 0, 4},
    {"rows", 2, 0, {}, 0, 2},
    {"cols", 2, 0, {}, 0, 2},
    {"xcent", 2, 0, {}, 0, 2},
    {"ycent", 2, 0, {}, 0, 2},
    {"maxrad", 2, 0, {}, 0, 2},
    {"totalrows", 3, 0, {}, 0, 4},
    {"unsqueeze", 7, 0, {}, 0, 4},
    {"squeeze", 7, 0, {}, 0, 4},
    {"clipRow", 7, 0, {}, 0, 4},
    {"clipCol", 7, 0, {}, 0, 4},
};
constexpr int32_t kParameterCount = int32_t(std::size(kParameters));

// 100 bytes: name, number, kind, word 40, the two ranges, word 76, width, zeros.
Data ParameterData(const ParameterRecord& record, int32_t number) {
    Data data;
    data.FixedText(record.name, kParameterNameBytes).I32(number).I32(record.kind);
    data.I32(record.word40);
    for (double bound : record.ranges) data.Double(bound);
    data.I32(record.word76).I32(record.width).Zeros(16);
    return data;
}

struct Property {
    char key[5];
    int32_t id;
    Data data;
};

// The properties in file order. The "aPAR" records follow these.
std::vector<Property> Properties() {
    std::vector<Property> list = {
        {"kind", 0, Data().Code(kKindFilter)},           // a filter module
        {"name", 0, Data().LengthText("Wavelle")},
        {"eMNA", 0, Data().LengthText(kFilterTitle)},
        {"catg", 0, Data().LengthText("Distort")},        // the host's menu category
        {"wx86", 0, Data().ZeroText("ENTRYPOINT1")},      // the exported entry point
        {"ePVR", 0, Data().Raw({0x02, 0x00, 0x03, 0x00})},
        {"eSVR", 0, Data().Raw({0x03, 0x00, 0x00, 0x00})},
        {"eVER", 0, Data().Raw({0x00, 0x06, 0x30, 0x00})},
        {"vers", 0, Data().Raw({0x00, 0x00, 0x04, 0x00})},
        {"prty", 0, Data().Zeros(4)},
        {"mode", 0, Data().Raw({0x59, 0xC0, 0x00, 0x00})},  // image modes accepted
        {"host", 0, Data().Code(kHostSignature)},
        // One group of four per image case.
        {"fici", 0, Data().Raw({0x01, 0x01, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00,
                                0x0A, 0x01, 0x00, 0x00, 0x04, 0x04, 0x04, 0x00,
                                0x04, 0x04, 0x04, 0x00, 0x0A, 0x01, 0x00, 0x00,
                                0x0A, 0x01, 0x00, 0x00})},
        // Scripting: the class and event that go with the parameters' keys.
        {"hstm", 0, Data().I32(0).Code(kScriptClass).Code(kScriptEvent).I16(128).Zeros(6)},
        // The filter's record; its count is that of the "aPAR" records.
        {"aFLT", 0, Data().I32(1).I32(2).I32(0).Raw({0x5C, 0x00, 0x01, 0x00})
                        .I32(kParameterCount).FixedText(kFilterTitle, kFilterNameBytes)},
    };
    for (int32_t id = 0; id < kParameterCount; ++id)
        list.push_back({"aPAR", id, ParameterData(kParameters[id], id + 1)});
    return list;
}

}  // namespace

bool BuildPropertyList(Bytes* list, std::string* error) {
    std::vector<Property> properties = Properties();
    Data out;
    out.I16(kPropertyListVersion).I32(0).I32(int32_t(properties.size()));
    for (const Property& property : properties) {
        const Bytes& data = property.data.bytes();
        if (property.data.tooLong()) {
            *error = std::string("text too long for its field: ") + property.data.tooLong();
            return false;
        }
        if (data.size() % 4 != 0) {
            *error = std::string("data of \"") + property.key + "\" is not a multiple of 4 bytes";
            return false;
        }
        out.Code(kHostSignature).Code(FourCC(property.key)).I32(property.id).I32(int32_t(data.size()));
        out.Append(data);
    }
    *list = out.bytes();
    return true;
}

// The host's reader of a module's property list. The list comes from a file the
// user names, so it is untrusted: every field is read through bounds-checked
// helpers, and every length and count is checked against the bytes that are
// actually there before anything is allocated or copied.
#include "host/session/pipl_reader.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "boundary/host_block.h"
#include "boundary/property_list.h"

namespace {

// The count therefore starts at byte 2 + 4 = 6, which is where ParsePipl reads it.
constexpr size_t kListHeaderBytes = 10;      // int16 version, int32 0, int32 count
constexpr size_t kPropertyHeaderBytes = 16;  // vendor, key, id, length
// These three are the least data the decoders below accept. Longer data passes and its extra bytes
// are ignored.
constexpr size_t kScriptingBytes = 20;
constexpr size_t kFilterRecordBytes = 68;
constexpr size_t kParameterBytes = 100;

// Little-endian reads; callers have checked that the bytes are there.
uint16_t U16At(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
// Each byte is widened to unsigned before its shift, so a high top byte cannot run into a sign
// bit. The bytes 54 4C 46 4B give 0x4B464C54.
uint32_t U32At(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
int32_t I32At(const uint8_t* p) { return int32_t(U32At(p)); }
// Joins two 32-bit halves, low half first, and copies the bits into a double. The copy puts no
// alignment demand on `p`, which matters because parameter ranges start at offset 44.
double DoubleAt(const uint8_t* p) {
    uint64_t bits = uint64_t(U32At(p)) | (uint64_t(U32At(p + 4)) << 32);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Text of a zero-padded field of `width` bytes: up to the first zero, or the
// whole field when it has none.
std::string FieldText(const uint8_t* p, size_t width) {
    const void* end = std::memchr(p, 0, width);
    return std::string(reinterpret_cast<const char*>(p),
                       end ? static_cast<const uint8_t*>(end) - p : width);
}

// Returns false in every case, so a caller can report and leave in one statement. A null `error`
// is allowed: DescribePipl passes one when it needs no reason.
bool Fail(std::string* error, std::string reason) {
    if (error) *error = std::move(reason);
    return false;
}

std::string PropertyName(const PiplProperty& property) {
    return "\"" + FourCCText(property.key) + "\"";
}

// Must succeed before any read at a fixed offset into the data, because the little-endian helpers
// do no checks of their own.
bool NeedBytes(const PiplProperty& property, size_t bytes, std::string* error) {
    if (property.data.size() >= bytes) return true;
    return Fail(error, PropertyName(property) + " has " + std::to_string(property.data.size()) +
                           " bytes of data, needs " + std::to_string(bytes));
}

// Pads with zeros to `digits`: Hex(0x10, 8) gives 0x00000010. The buffer has room for the prefix,
// eight digits and the terminator.
std::string Hex(uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, unsigned(value));
    return text;
}

// Keeps the stored order, so the little-endian value 0x00000010 appears as 10 00 00 00. Each item
// needs two digits and a terminator.
std::string HexBytes(const uint8_t* bytes, size_t count) {
    std::string text;
    char item[4];
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(item, sizeof item, "%02X", bytes[i]);
        if (i) text += ' ';
        text += item;
    }
    return text;
}

// %g keeps six significant digits and drops trailing zeros, so 0.50 is shown as 0.5 and 100.0 as
// 100.
std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// --- One line per property for DescribePipl ------------------------------------

using Describe = bool (*)(const PiplProperty&, std::string* text, std::string* error);

// Another kind is still a successful description; only data shorter than four bytes fails.
// Refusing such a module is left to PiplEntryPoint.
bool DescribeKind(const PiplProperty& property, std::string* text, std::string* error) {
    uint32_t code;
    if (!PiplCode(property, &code, error)) return false;
    *text = FourCCText(code);
    *text += code == kKindFilter ? " (filter module)" : " (not a filter module)";
    return true;
}

bool DescribeCode(const PiplProperty& property, std::string* text, std::string* error) {
    uint32_t code;
    if (!PiplCode(property, &code, error)) return false;
    *text = FourCCText(code);
    return true;
}

// A 32-bit value whose meaning is the host's: shown as a number and as bytes.
bool DescribeWord(const PiplProperty& property, std::string* text, std::string* error) {
    if (!NeedBytes(property, 4, error)) return false;
    *text = Hex(U32At(property.data.data()), 8) + " (" + HexBytes(property.data.data(), 4) + ")";
    return true;
}

// Groups of four bytes, one per image case.
bool DescribeGroups(const PiplProperty& property, std::string* text, std::string* error) {
    if (!NeedBytes(property, 4, error)) return false;
    text->clear();
    // Only whole groups are shown: 10 bytes give two groups, and the last two bytes are left out.
    for (size_t at = 0; at + 4 <= property.data.size(); at += 4) {
        if (at) *text += " | ";
        *text += HexBytes(&property.data[at], 4);
    }
    return true;
}

bool DescribeScripting(const PiplProperty& property, std::string* text, std::string* error) {
    PiplScripting scripting;
    if (!DecodePiplScripting(property, &scripting, error)) return false;
    *text = "class " + FourCCText(scripting.classCode) + ", event " +
            FourCCText(scripting.eventCode) + ", flags " + std::to_string(scripting.flags);
    return true;
}

bool DescribeFilterRecord(const PiplProperty& property, std::string* text, std::string* error) {
    PiplFilterRecord record;
    if (!DecodePiplFilterRecord(property, &record, error)) return false;
    *text = record.name + ", " + std::to_string(record.parameterCount) + " parameter records";
    return true;
}

std::string RangeText(const double* range) {
    return Number(range[0]) + " to " + Number(range[1]);
}

bool DescribeParameter(const PiplProperty& property, std::string* text, std::string* error) {
    PiplParameter parameter;
    if (!DecodePiplParameter(property, &parameter, error)) return false;
    char head[96];
    // snprintf cuts the text at 95 characters, so a long name or number cannot overrun `head`.
    std::snprintf(head, sizeof head, "id %2d  #%-2d  %-20s kind %d  width %d  ", int(property.id),
                  int(parameter.number), parameter.name.c_str(), int(parameter.kind),
                  int(parameter.width));
    *text = head;
    bool ranged = false;
    // One nonzero bound is enough to show both pairs; four zeros are taken as no range.
    for (double bound : parameter.ranges) ranged = ranged || bound != 0;
    if (ranged)
        *text += "range " + RangeText(parameter.ranges) + ", " + RangeText(parameter.ranges + 2);
    else
        *text += "no range";
    return true;
}

// Ties a property key to the label DescribePipl prints and the function that turns the property's
// data into text.
struct PropertyLine {
    uint32_t key;
    const char* label;
    Describe describe;
};

// PiplLengthText and PiplZeroText have the same signature as the Describe functions, so they serve
// here directly. A key without a row is still listed by DescribePipl, but only with its size in
// bytes.
const PropertyLine kPropertyLines[] = {
    {FourCC("kind"), "kind", DescribeKind},
    {FourCC("name"), "name", PiplLengthText},
    {FourCC("eMNA"), "text", PiplLengthText},
    {FourCC("catg"), "category", PiplLengthText},
    {FourCC("wx86"), "entry point", PiplZeroText},
    {FourCC("ePVR"), "version", DescribeWord},
    {FourCC("eSVR"), "version", DescribeWord},
    {FourCC("eVER"), "version", DescribeWord},
    {FourCC("vers"), "version", DescribeWord},
    {FourCC("prty"), "value", DescribeWord},
    {FourCC("mode"), "modes", DescribeWord},
    {FourCC("host"), "host", DescribeCode},
    {FourCC("fici"), "image cases", DescribeGroups},
    {FourCC("hstm"), "scripting", DescribeScripting},
    {FourCC("aFLT"), "filter", DescribeFilterRecord},
    {FourCC("aPAR"), "parameter", DescribeParameter},
};

// The first row with the key wins, so a second row for the same key would have no effect.
const PropertyLine* LineFor(uint32_t key) {
    for (const PropertyLine& line : kPropertyLines)
        if (line.key == key) return &line;
    return nullptr;
}

}  // namespace

// Walks the list once, header by header, collecting properties in a local vector that is moved out
// only at the end. The output is cleared first, so a failure leaves it empty, not half filled.
// Properties keep their order in the list, and repeated keys are all kept. Bytes left over after
// the last counted property are accepted.
bool ParsePipl(const uint8_t* bytes, size_t size, std::vector<PiplProperty>* properties,
               std::string* error) {
    properties->clear();
    if (bytes == nullptr || size < kListHeaderBytes)
        return Fail(error, "property list of " + std::to_string(size) +
                               " bytes is too short for its 10-byte header");
    int16_t version = int16_t(U16At(bytes));
    if (version != kPropertyListVersion)
        return Fail(error, "property list version " + std::to_string(version) + " is not 1");
    int32_t count = I32At(bytes + 6);
    // Tested before the cast to size_t below, which would turn -1 into a huge count.
    if (count < 0) return Fail(error, "property count " + std::to_string(count) + " is negative");
    // Every property takes at least its header: a count that cannot fit is
    // refused before anything is allocated for it.
    if (size_t(count) > (size - kListHeaderBytes) / kPropertyHeaderBytes)
        return Fail(error, "property count " + std::to_string(count) +
                               " is too large for a list of " + std::to_string(size) + " bytes");

    std::vector<PiplProperty> parsed;
    // The count is known to fit by now: a list of 58 bytes has 48 after its header, room for 48 /
    // 16 = 3 properties, so a count of 4 has been refused.
    parsed.reserve(size_t(count));
    size_t offset = kListHeaderBytes;
    for (int32_t i = 0; i < count; ++i) {
        // Captures by reference, so a message names the property and byte the loop is at when it
        // fails.
        auto where = [&](const std::string& key) {
            return "property " + std::to_string(i) + key + " at byte " + std::to_string(offset);
        };
        // `offset` never exceeds `size`, so the subtraction cannot wrap: it starts at 10 in a list
        // of at least 10 bytes, and a step is taken only after its header and data are found to
        // fit.
        if (size - offset < kPropertyHeaderBytes)
            return Fail(error, where("") + ": the list ends inside its header");
        const uint8_t* header = bytes + offset;
        PiplProperty property;
        property.vendor = U32At(header);
        property.key = U32At(header + 4);
        property.id = I32At(header + 8);
        property.offset = offset;
        int32_t length = I32At(header + 12);
        std::string key = " " + PropertyName(property);
        // As with the count, a negative length must go before the cast, or it would compare as a
        // very large one.
        if (length < 0)
            return Fail(error, where(key) + ": length " + std::to_string(length) + " is negative");
        // The header check above guarantees 16 bytes here, so this cannot wrap either. With 40
        // bytes left, a property may hold up to 24 bytes of data.
        size_t available = size - offset - kPropertyHeaderBytes;
        if (size_t(length) > available)
            return Fail(error, where(key) + ": length " + std::to_string(length) +
                                   " runs past the end of the list (" + std::to_string(available) +
                                   " bytes left)");
        // The data is copied, so the parsed properties do not depend on `bytes` staying in memory.
        property.data.assign(header + kPropertyHeaderBytes, header + kPropertyHeaderBytes + length);
        parsed.push_back(std::move(property));
        // No rounding is applied: the next header starts right after the data, so a length must
        // already include any padding.
        offset += kPropertyHeaderBytes + size_t(length);
    }
    *properties = std::move(parsed);
    return true;
}

// With repeated keys the earliest in the list is returned. The pointer leads into the caller's
// vector and is valid only while that vector is unchanged.
const PiplProperty* FindPiplProperty(const std::vector<PiplProperty>& properties, uint32_t key) {
    for (const PiplProperty& property : properties)
        if (property.key == key) return &property;
    return nullptr;
}

// Checks the kind before looking for the name, so a module of another kind is reported as such
// even when it also lacks an entry point. *entryName is written only on success.
bool PiplEntryPoint(const std::vector<PiplProperty>& properties, std::string* entryName,
                    std::string* error) {
    const PiplProperty* kind = FindPiplProperty(properties, FourCC("kind"));
    if (!kind) return Fail(error, "the property list has no \"kind\"");
    uint32_t code;
    if (!PiplCode(*kind, &code, error)) return false;
    if (code != kKindFilter)
        return Fail(error, "kind \"" + FourCCText(code) + "\" is not a filter module (\"KFLT\")");
    const PiplProperty* entry = FindPiplProperty(properties, FourCC("wx86"));
    if (!entry) return Fail(error, "the property list names no entry point (\"wx86\")");
    std::string name;
    if (!PiplZeroText(*entry, &name, error)) return false;
    if (name.empty()) return Fail(error, "the entry point's name is empty");
    *entryName = name;
    return true;
}

// Takes the highest byte first: 0x4B464C54 is shifted by 24, 16, 8 and 0 and reads KFLT. Bytes
// outside printable ASCII stay as the question marks the text starts with, so the result has four
// characters for any code.
std::string FourCCText(uint32_t code) {
    std::string text(4, '?');
    for (int i = 0; i < 4; ++i) {
        char c = char(code >> (24 - 8 * i));
        if (c >= 0x20 && c < 0x7F) text[size_t(i)] = c;
    }
    return text;
}

bool PiplCode(const PiplProperty& property, uint32_t* code, std::string* error) {
    if (!NeedBytes(property, 4, error)) return false;
    *code = U32At(property.data.data());
    return true;
}

bool PiplLengthText(const PiplProperty& property, std::string* text, std::string* error) {
    if (!NeedBytes(property, 1, error)) return false;
    size_t length = property.data[0];
    // The length byte itself takes one place: a length of 3 needs 4 bytes of data. Bytes beyond
    // the text are ignored.
    if (length + 1 > property.data.size())
        return Fail(error, PropertyName(property) + ": text of " + std::to_string(length) +
                               " characters runs past its " +
                               std::to_string(property.data.size()) + " bytes");
    text->assign(reinterpret_cast<const char*>(&property.data[1]), length);
    return true;
}

bool PiplZeroText(const PiplProperty& property, std::string* text, std::string* error) {
    // The search for a zero keeps the C-string assignment below inside the data. Empty data skips
    // it, since its pointer may be null. Text ends at the first zero, and a zero in front gives an
    // empty text, which PiplEntryPoint refuses.
    const void* end = property.data.empty()
                          ? nullptr
                          : std::memchr(property.data.data(), 0, property.data.size());
    if (!end) return Fail(error, PropertyName(property) + ": text is not zero-terminated");
    *text = reinterpret_cast<const char*>(property.data.data());
    return true;
}

// Reads three 32-bit words at 0, 4 and 8 and a 16-bit one at 12. Bytes 14 to 19 must be present
// but are not read.
bool DecodePiplScripting(const PiplProperty& property, PiplScripting* scripting,
                         std::string* error) {
    if (!NeedBytes(property, kScriptingBytes, error)) return false;
    const uint8_t* p = property.data.data();
    scripting->version = I32At(p);
    scripting->classCode = U32At(p + 4);
    scripting->eventCode = U32At(p + 8);
    scripting->flags = int16_t(U16At(p + 12));
    return true;
}

// The name begins at byte 20, so 20 + kFilterNameBytes must stay within kFilterRecordBytes, the
// only size checked; change the two together.
bool DecodePiplFilterRecord(const PiplProperty& property, PiplFilterRecord* record,
                            std::string* error) {
    if (!NeedBytes(property, kFilterRecordBytes, error)) return false;
    const uint8_t* p = property.data.data();
    for (int i = 0; i < 3; ++i) record->words[i] = I32At(p + 4 * i);
    std::memcpy(record->flags, p + 12, 4);
    record->parameterCount = I32At(p + 16);
    record->name = FieldText(p + 20, kFilterNameBytes);
    return true;
}

bool DecodePiplParameter(const PiplProperty& property, PiplParameter* parameter,
                         std::string* error) {
    if (!NeedBytes(property, kParameterBytes, error)) return false;
    const uint8_t* p = property.data.data();
    parameter->name = FieldText(p, kParameterNameBytes);
    parameter->number = I32At(p + 32);
    parameter->kind = I32At(p + 36);
    parameter->word40 = I32At(p + 40);
    // The four doubles sit at 44, 52, 60 and 68 and end at 76, where the next word begins.
    for (int i = 0; i < 4; ++i) parameter->ranges[i] = DoubleAt(p + 44 + 8 * i);
    parameter->word76 = I32At(p + 76);
    parameter->width = I32At(p + 80);
    return true;
}

// Writes one line for each property in list order. A property that fails to decode gets its reason
// as text, so one bad entry does not hide the rest.
std::string DescribePipl(const std::vector<PiplProperty>& properties) {
    std::string out;
    int parameterRecords = 0;
    const PiplProperty* filterRecord = nullptr;
    for (const PiplProperty& property : properties) {
        const PropertyLine* line = LineFor(property.key);
        std::string text, error;
        if (!line)
            text = std::to_string(property.data.size()) + " bytes";
        else if (!line->describe(property, &text, &error))
            text = "malformed: " + error;
        // The vendor is printed only when it differs from kHostSignature.
        if (property.vendor != kHostSignature)
            text += " (vendor " + FourCCText(property.vendor) + ")";
        // With the labels in the table a line's head takes 2 + 4 + 2 + 12 + 1 = 21 characters,
        // which fits; a much longer label would be cut.
        char head[32];
        std::snprintf(head, sizeof head, "  %-4s  %-12s ", FourCCText(property.key).c_str(),
                      line ? line->label : "");
        out += head + text + "\n";
        if (property.key == FourCC("aPAR")) ++parameterRecords;
        // Only the first such record is kept for the comparison after the loop.
        if (property.key == FourCC("aFLT") && !filterRecord) filterRecord = &property;
    }
    PiplFilterRecord record;
    // A record that fails to decode has already been reported on its own line, so it adds no note.
    // A record counting 5 in a list with 4 parameter properties does.
    if (filterRecord && DecodePiplFilterRecord(*filterRecord, &record, nullptr) &&
        record.parameterCount != parameterRecords)
        out += "  note: \"aFLT\" counts " + std::to_string(record.parameterCount) +
               " parameter records, the list has " + std::to_string(parameterRecords) + "\n";
    return out;
}

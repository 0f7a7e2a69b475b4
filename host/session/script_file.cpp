/*
 * Reads and writes scripts as text, one key and value per line, and reports values the filter will
 * not take as written. ReadScriptFile loads the file and passes its text to ParseScriptText, which
 * splits and trims lines and leaves each one to ParseLine. Syntax errors stop the parse with a
 * line number, while unknown keys and out-of-range values parse normally and are left for
 * ScriptWarnings. FormatScriptText goes the other way, from items to text. The parser and
 * formatter fill their output only on success, so a failed call leaves the caller's script or text
 * as it was.
 */
#include "host/session/script_file.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "boundary/host_block.h"
#include "host/files/small_file.h"
#include "params/vocabulary.h"

namespace {

// Space is excluded as well as control and non-ASCII characters, because blanks separate the key
// from the value.
bool IsCodeChar(char c) { return c > ' ' && c < 0x7F; }

// A piece of a line as a message shows it: a long one is cut, so that the message
// stays one readable line.
std::string Shown(const std::string& text) {
    constexpr size_t kMost = 40;
    if (text.size() <= kMost) return text;
    return text.substr(0, kMost) + "...";
}

// The first character lands in the highest byte: "WvTy" becomes 0x57765479. CodeText unpacks in
// the same order.
bool ParseCode(const std::string& text, uint32_t* code) {
    if (text.size() != 4) return false;
    uint32_t value = 0;
    for (char c : text) {
        if (!IsCodeChar(c)) return false;
        value = value << 8 | uint8_t(c);
    }
    *code = value;
    return true;
}

// A value that starts with a sign or a digit is meant as an integer.
bool LooksNumeric(const std::string& text) {
    return !text.empty() &&
           (text[0] == '-' || text[0] == '+' || std::isdigit(static_cast<unsigned char>(text[0])));
}

// The whole text must be consumed, so "12ab" fails because parsing stops at 'a'. *outOfRange is
// only ever set to true; the caller must clear it first.
bool ParseInteger(const std::string& text, int32_t* value, bool* outOfRange) {
    const char* first = text.data();
    const char* last = first + text.size();
    // std::from_chars accepts a minus but no plus, so a leading plus is skipped by hand.
    if (first != last && *first == '+') ++first;
    if (first != last && *first == '+') return false;
    const auto [end, ec] = std::from_chars(first, last, *value);
    if (ec == std::errc::result_out_of_range) {
        *outOfRange = true;
        return false;
    }
    // The last test refuses "+-5": once the plus is skipped, from_chars would otherwise read the
    // rest as -5.
    return ec == std::errc() && end == last && !(first != text.data() && *first == '-');
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// One line without its end, its leading and trailing blanks; false with a reason
// when it is malformed. Blanks part the key from the value; a '#' after the
// value's blanks starts a comment.
bool ParseLine(const std::string& line, ScriptItem* item, std::string* reason) {
    // The caller has already trimmed the line, so a blank found here has text on both sides and
    // valueStart below is a valid position.
    const size_t space = line.find_first_of(" \t");
    if (space == std::string::npos) {
        *reason = "expected a four-character key, a space and a value";
        return false;
    }
    const std::string keyText = line.substr(0, space);
    const size_t valueStart = line.find_first_not_of(" \t", space);
    const size_t valueEnd = line.find_first_of(" \t", valueStart);
    std::string valueText = line.substr(valueStart, valueEnd == std::string::npos ? std::string::npos
                                                                                  : valueEnd - valueStart);
    if (valueEnd != std::string::npos) {
        // In "abcd 5 # note" the value is "5". In "abcd 5 6" it becomes "5 6" and is refused,
        // rather than the 6 being silently dropped. A '#' directly after the value, as in "5#",
        // belongs to the value.
        const size_t rest = line.find_first_not_of(" \t", valueEnd);
        if (rest != std::string::npos && line[rest] != '#') {
            // Not a comment: the value runs on (and is refused as a whole).
            valueText = line.substr(valueStart);
        }
    }
    if (!ParseCode(keyText, &item->key)) {
        *reason = "the key '" + Shown(keyText) + "' is not four characters";
        return false;
    }
    // Numbers are tried before codes, and a failure here is final: "1234" is an integer, and
    // "12ab" is an error even though it has four printable characters.
    if (LooksNumeric(valueText)) {
        bool outOfRange = false;
        if (ParseInteger(valueText, &item->value, &outOfRange)) {
            item->enumerated = false;
            return true;
        }
        *reason = outOfRange ? "the integer " + Shown(valueText) + " is outside -2147483648..2147483647"
                             : "'" + Shown(valueText) + "' is not a decimal integer";
        return false;
    }
    uint32_t code = 0;
    if (ParseCode(valueText, &code)) {
        item->enumerated = true;
        // A code item takes its key as its type as well; the text has no separate place for a
        // type.
        item->type = item->key;
        item->value = int32_t(code);
        return true;
    }
    *reason = "the value '" + Shown(valueText) + "' is neither a decimal integer nor a four-character code";
    return false;
}

}  // namespace

// Returns an empty string when any byte is not a printable non-space character; FormatScriptText
// uses that as its failure signal.
std::string CodeText(uint32_t code) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char((code >> shift) & 0xFF);
        if (!IsCodeChar(c)) return std::string();
        text += c;
    }
    return text;
}

bool ParseScriptText(const std::string& text, const std::string& name, ScriptDescriptor* script,
                     std::string* error) {
    // Items collect in a local descriptor, so an error on a later line leaves *script unchanged.
    ScriptDescriptor parsed;
    size_t start = 0;
    for (int lineNumber = 1; start < text.size(); ++lineNumber) {
        // A line ends in LF, CRLF or a lone CR (old Mac files).
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        // CRLF is skipped as one ending, so it does not add an empty line and throw off the line
        // numbers in messages. At the end of the text, compare sees an empty piece and start moves
        // past the size, which ends the loop.
        start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
        // A byte-order mark before the first line, leading and trailing blanks are
        // not part of the line.
        if (lineNumber == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
        while (!line.empty() && IsBlank(line.back())) line.pop_back();
        // A line of nothing but blanks has no first character; erasing its full length leaves it
        // empty, to be skipped below.
        const size_t first = line.find_first_not_of(" \t");
        line.erase(0, first == std::string::npos ? line.size() : first);
        if (line.empty() || line[0] == '#') continue;
        ScriptItem item;
        std::string reason;
        if (!ParseLine(line, &item, &reason)) {
            *error = name + " line " + std::to_string(lineNumber) + ": " + reason;
            return false;
        }
        // Blank and comment lines are counted too, so this is the line an editor shows;
        // ScriptWarnings quotes it.
        item.line = lineNumber;
        parsed.items.push_back(item);
    }
    *script = std::move(parsed);
    return true;
}

// Fails as a whole when a key or code value cannot be shown as four characters, since a partial
// script would lose items unnoticed. Plain numbers always have a text form.
bool FormatScriptText(const ScriptDescriptor& script, std::string* text, std::string* error) {
    std::string out;
    for (const ScriptItem& item : script.items) {
        const std::string key = CodeText(item.key);
        const std::string value =
            item.enumerated ? CodeText(uint32_t(item.value)) : std::to_string(item.value);
        if (key.empty() || value.empty()) {
            *error = "the recorded key " + std::to_string(item.key) +
                     " cannot be written as text (not four printable characters)";
            return false;
        }
        out += key + " " + value + "\n";
    }
    *text = std::move(out);
    return true;
}

bool ReadScriptFile(const std::string& path, ScriptDescriptor* script, std::string* error) {
    std::string text;
    bool tooLarge = false;
    // The size message replaces *error only when the limit was the cause; for other failures
    // *error is left as the read left it.
    if (!ReadSmallFile(path, kLargestScriptFile, &text, &tooLarge, error)) {
        if (tooLarge)
            *error = path + " is larger than " + std::to_string(kLargestScriptFile / 1024) + " KiB: not a script file";
        return false;
    }
    // A zero byte marks binary data, and also UTF-16 text, where ASCII characters carry one each.
    if (text.find('\0') != std::string::npos) {
        *error = path + " is not a text file";
        return false;
    }
    return ParseScriptText(text, path, script, error);
}

// Changes nothing in the script: the messages only tell the user how a value will be treated. The
// order follows the items, so a key given twice is judged each time.
std::vector<std::string> ScriptWarnings(const ScriptDescriptor& script, const std::string& name) {
    struct Range {
        uint32_t key;
        int32_t lowest, highest;
    };
    // Inclusive bounds for the numeric keys. A value beyond either end is reported as taken at the
    // nearer bound, and a code given for one of these keys as ignored.
    static const Range kRanges[] = {{keyAmount, kAmountMin, kAmountMax}, {keyRidges, kRidgesMin, kRidgesMax}};
    std::vector<std::string> warnings;
    for (const ScriptItem& item : script.items) {
        const std::string key = CodeText(item.key);
        const std::string where = name + " line " + std::to_string(item.line) + ": ";
        bool known = false;
        for (const Range& range : kRanges) {
            if (item.key != range.key) continue;
            known = true;
            if (item.enumerated) {
                warnings.push_back(where + key + " takes a number, not '" + CodeText(uint32_t(item.value)) +
                                   "': ignored");
            } else if (item.value < range.lowest || item.value > range.highest) {
                warnings.push_back(where + key + " " + std::to_string(item.value) + " is outside " +
                                   std::to_string(range.lowest) + ".." + std::to_string(range.highest) +
                                   ": taken as " +
                                   std::to_string(item.value < range.lowest ? range.lowest : range.highest));
            }
        }
        if (item.key == keyType) {
            known = true;
            bool style = false;
            // The enumerated test matters: a plain integer that happens to equal a style's code
            // does not count as that style.
            for (const StyleTerms& terms : kStyleTerms) style = style || (item.enumerated && uint32_t(item.value) == terms.value);
            // The filter takes any other code as "Pond ripples"; a number it does not read.
            if (!style && item.enumerated)
                warnings.push_back(where + "WvTy takes ArnC, OtFr or PndR, not '" + CodeText(uint32_t(item.value)) +
                                   "': taken as PndR (Pond ripples)");
            else if (!style)
                warnings.push_back(where + "WvTy takes ArnC, OtFr or PndR, not '" + std::to_string(item.value) +
                                   "': ignored");
        }
        // Reached with known still false when the key is neither in kRanges nor keyType; a new key
        // must be handled above or it is reported here as ignored.
        if (!known) warnings.push_back(where + "unknown key '" + key + "' ignored");
    }
    return warnings;
}

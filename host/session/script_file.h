// Descriptors as the host keeps them, and their text files: one key a line, the
// four-character key, blanks, then a decimal integer or a four-character code
// ("Amnt -40", "WvTy ArnC"), and after blanks a '#' comment if wanted. Blanks
// around a line, a UTF-8 byte-order mark, blank lines and lines starting with #
// are ignored. Lines end in LF, CRLF or a lone CR.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct ScriptItem {
    uint32_t key = 0;
    bool enumerated = false;  // an enumerated value (a code), else an integer
    uint32_t type = 0;        // the enumeration type of an enumerated value
    int32_t value = 0;        // the integer, or the code
    int32_t line = 0;         // its line in the file it was read from (0: none)
};

struct ScriptDescriptor {
    std::vector<ScriptItem> items;
};

// The four characters of a code, or the empty string when one is not printable.
std::string CodeText(uint32_t code);

// Parses descriptor text. An enumerated value read from text takes its key as the
// enumeration type. False, with "NAME line N: reason" in *error, at the first
// malformed line.
bool ParseScriptText(const std::string& text, const std::string& name, ScriptDescriptor* script,
                     std::string* error);

// The text of a descriptor, one line per item. False when a code cannot be written
// as text (a character outside printable ASCII or a space).
bool FormatScriptText(const ScriptDescriptor& script, std::string* text, std::string* error);

// One line per item of `script` (read from `name`) that the filter will not take
// as it stands: an unknown key (ignored), an Amount or Ridges outside its range
// (pinned to the nearest end), a style code that is none of the three (taken as
// "Pond ripples"), a number for the style (ignored).
std::vector<std::string> ScriptWarnings(const ScriptDescriptor& script, const std::string& name);

// The largest script file read: a script holds a few short lines.
constexpr size_t kLargestScriptFile = 64 * 1024;

// Reads and parses a script file; false, with a one-line reason, when it cannot be
// read, is larger than kLargestScriptFile, is not text or is malformed.
bool ReadScriptFile(const std::string& path, ScriptDescriptor* script, std::string* error);

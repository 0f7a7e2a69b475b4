// Arguments handed over in a file instead of on the command line: a list of any
// length (a Windows command line holds 32767 characters at most), each argument
// ended by a NUL byte, as `printf '%s\0' ARGS...` or `find -print0` writes them.
#pragma once

#include <string>
#include <vector>

// The option that takes the place of every other argument.
constexpr const char kArgumentsFromOption[] = "--arguments-from";

// The largest argument file read: far more than any list Linux takes.
constexpr size_t kLargestArgumentFile = size_t(64) << 20;

// Reads the file's bytes; false, with a one-line message naming it, when it cannot
// be read or is larger than kLargestArgumentFile.
bool ReadArgumentFile(const std::string& path, std::string* bytes, std::string* error);

// The arguments of the list: each ended by a NUL byte; a last one without it is
// taken too.
std::vector<std::string> SplitArgumentList(const std::string& bytes);

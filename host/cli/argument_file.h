// Arguments handed over in a file instead of on the command line: a list of any
// length (a Windows command line holds 32767 characters at most), each argument
// ended by a NUL byte, as `printf '%s\0' ARGS...` or `find -print0` writes them.
// The arguments are the bytes as they stand: a Unix name reaches the file Linux
// gives that name, whatever its bytes.
#pragma once

#include <functional>
#include <string>
#include <vector>

// The option that takes the place of every other argument.
constexpr const char kArgumentsFromOption[] = "--arguments-from";
// "--working-directory DIR" before the arguments: relative names are DIR's. The
// `wavelle` wrapper starts wine from a directory wine can always take (a long
// one it cannot) and says so, for the caller's directory.
constexpr const char kWorkingDirectoryOption[] = "--working-directory";

// The largest argument file read: far more than any list Linux takes.
constexpr size_t kLargestArgumentFile = size_t(64) << 20;
// How deep argument files may name further argument files (`./wavelle
// --arguments-from FILE` hands over a file naming the caller's).
constexpr int kDeepestArgumentFiles = 8;

// Reads the file's bytes; false, with a one-line message naming it, when it cannot
// be read or is larger than kLargestArgumentFile.
bool ReadArgumentFile(const std::string& path, std::string* bytes, std::string* error);

// The arguments of the list: each ended by a NUL byte; a last one without it is
// taken too.
std::vector<std::string> SplitArgumentList(const std::string& bytes);

// Enters a working directory; false, with the reason, when it cannot.
typedef std::function<bool(const std::string& directory, std::string* reason)> EnterDirectory;

// The arguments as the command is to read them: a leading "--working-directory
// DIR" is entered (through `enter`) and taken out, and "--arguments-from FILE"
// alone is replaced by FILE's list, whose own such arguments are taken in turn,
// up to kDeepestArgumentFiles files deep. False, with a one-line message.
bool ExpandArguments(std::vector<std::string>* arguments, const EnterDirectory& enter, std::string* error);

/*
 * Turns the arguments as given into those the command reads, following lists kept in files.
 * ExpandArguments looks only at the front of the list and loops: a directory option is entered and
 * removed, a file option swaps the whole list for that file's, and anything else ends the loop.
 * The caller's vector is changed in place, so after a failure it may be partly expanded.
 */
#include "host/cli/argument_file.h"

#include "host/files/small_file.h"

bool ReadArgumentFile(const std::string& path, std::string* bytes, std::string* error) {
    bool tooLarge = false;
    if (ReadSmallFile(path, kLargestArgumentFile, bytes, &tooLarge, error)) return true;
    if (tooLarge)
        *error = path + " is larger than " + std::to_string(kLargestArgumentFile >> 20) + " MiB: not a list of arguments";
    return false;
}

std::vector<std::string> SplitArgumentList(const std::string& bytes) {
    std::vector<std::string> arguments;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\0', start);
        // Empty arguments are kept: the bytes a, NUL, NUL, b give "a", "" and "b", while a closing
        // NUL adds no empty argument after it.
        if (end == std::string::npos) end = bytes.size();
        arguments.push_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    return arguments;
}

bool ExpandArguments(std::vector<std::string>* arguments, const EnterDirectory& enter, std::string* error) {
    std::vector<std::string>& a = *arguments;
    for (int files = 0;;) {
        if (!a.empty() && a[0] == kWorkingDirectoryOption) {
            std::string reason;
            if (a.size() < 2 || a[1].empty()) {
                *error = std::string(kWorkingDirectoryOption) + " needs a directory";
                return false;
            }
            if (!enter(a[1], &reason)) {
                *error = "cannot enter the working directory " + a[1] + ": " + reason;
                return false;
            }
            a.erase(a.begin(), a.begin() + 2);
            // Entering the directory before looking again makes a relative FILE that follows
            // resolve against it.
            continue;
        }
        if (a.empty() || a[0] != kArgumentsFromOption) return true;
        // An empty value is a missing one, as for every option.
        if (a.size() == 2 && a[1].empty()) {
            *error = std::string(kArgumentsFromOption) + " needs a value, not an empty one";
            return false;
        }
        if (a.size() != 2) {
            *error = std::string(kArgumentsFromOption) + " FILE takes the place of every other argument";
            return false;
        }
        // The count runs over the whole expansion, so a file that names itself ends here at the
        // ninth round instead of looping for ever.
        if (++files > kDeepestArgumentFiles) {
            *error = "cannot read " + a[1] + ": argument files name further argument files more than " +
                     std::to_string(kDeepestArgumentFiles) + " deep";
            return false;
        }
        std::string bytes;
        if (!ReadArgumentFile(a[1], &bytes, error)) return false;
        a = SplitArgumentList(bytes);
    }
}

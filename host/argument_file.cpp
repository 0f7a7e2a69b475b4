/*
 * Reads a file of NUL-ended arguments through a size-limited reader and cuts it into strings,
 * replacing the reader's message when the file is too large.
 */
#include "host/argument_file.h"

#include "host/small_file.h"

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
        if (end == std::string::npos) end = bytes.size();
        arguments.push_back(bytes.substr(start, end - start));
        // A closing NUL leaves start at the size, so no empty argument follows; "a\0\0b" still
        // gives "a", "" and "b".
        start = end + 1;
    }
    return arguments;
}

#include "host/argument_file.h"

#include <cstdio>

#include "host/file_system.h"

bool ReadArgumentFile(const std::string& path, std::string* bytes, std::string* error) {
    std::string reason;
    std::FILE* file = OpenForReading(path, &reason);
    if (!file) {
        *error = "cannot read " + path + ": " + reason;
        return false;
    }
    std::string text;
    char chunk[65536];
    size_t got = 0;
    while (text.size() <= kLargestArgumentFile && (got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        text.append(chunk, got);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        *error = "cannot read " + path + ": read error";
        return false;
    }
    if (text.size() > kLargestArgumentFile) {
        *error = path + " is larger than " + std::to_string(kLargestArgumentFile >> 20) + " MiB: not a list of arguments";
        return false;
    }
    *bytes = std::move(text);
    return true;
}

std::vector<std::string> SplitArgumentList(const std::string& bytes) {
    std::vector<std::string> arguments;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\0', start);
        if (end == std::string::npos) end = bytes.size();
        arguments.push_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    return arguments;
}

/*
 * Gathers a file chunk by chunk in a local string, which reaches the caller only after a clean
 * read within the limit.
 */
#include "host/files/small_file.h"

#include <cstdio>

#include "host/files/file_system.h"

bool ReadSmallFile(const std::string& path, size_t limit, std::string* text, bool* tooLarge, std::string* error) {
    *tooLarge = false;
    std::string reason;
    std::FILE* file = OpenForReading(path, &reason);
    if (!file) {
        *error = "cannot read " + path + ": " + reason;
        return false;
    }
    std::string read;
    char chunk[65536];
    // At exactly `limit` bytes the loop reads once more, so a longer file shows itself; at most
    // one chunk is held beyond the limit.
    size_t got = 0;
    while (read.size() <= limit && (got = std::fread(chunk, 1, sizeof chunk, file)) > 0) read.append(chunk, got);
    // A short or zero read can mean error or end; the flag must be read before the close.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        *error = "cannot read " + path + ": read error";
        return false;
    }
    if (read.size() > limit) {
        *tooLarge = true;
        return false;
    }
    *text = std::move(read);
    return true;
}

// Output files that appear whole or not at all, written through temporary files.
// A temporary file is created beside its output, exclusively and under a name no
// other run can predict ("OUTPUT.wavelle-tmp-" and sixteen hexadecimal digits), so
// that two runs never share one and a link planted beside the output is never
// followed. The output changes only by the
// rename of a complete temporary file over it: a run that fails, is stopped or
// loses a race to the same output leaves it as it was, or whole. An output that
// is a link replaces the file the link ends at, beside which its temporary file
// lies; the link stays. An output that is a stream (a device, a fifo,
// /dev/stdout) is written into as it is.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

// The temporary file's path for `output` with the digits `digits`: OUTPUT's own
// name is shortened (to whole UTF-8 characters) where the whole would pass the 255
// bytes a file name may have, so that any output that can be written has one.
std::string TemporaryPathFor(const std::string& output, const std::string& digits);

class TemporaryFile {
public:
    TemporaryFile() = default;
    ~TemporaryFile();  // removes the temporary file unless it was committed
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // Creates the temporary file for `output`, with the permissions of `output` when
    // it exists. False, with a one-line message naming `output`.
    bool Create(const std::string& output, std::string* error);
    std::FILE* File() const { return file_; }
    const std::string& Path() const { return path_; }

    // Flushes and closes the file; false, with a message, when anything written
    // was lost (a full disk). `reason`, when not empty, is a failure of the writer
    // to report instead.
    bool Close(std::string* error, const std::string& reason = std::string());
    // Renames the closed file over the output. False, with a message.
    bool Commit(std::string* error);
    // Closes and removes the file (nothing happens once committed).
    void Discard();

private:
    std::string output_, target_, path_;  // the output as named, the file it ends at
    std::FILE* file_ = nullptr;
    bool committed_ = false;
    bool direct_ = false;  // writing into a stream: nothing to rename
};

// Writes `output` through a temporary file: `write` fills the open file (and says
// why when it fails), which replaces `output` only when everything succeeded.
// False, with a one-line message naming `output`.
bool WriteThroughTemporary(const std::string& output,
                           const std::function<bool(std::FILE* file, std::string* reason)>& write,
                           std::string* error);

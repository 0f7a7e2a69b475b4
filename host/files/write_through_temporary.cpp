#include "host/files/write_through_temporary.h"

#include <cstdlib>

#include "host/files/file_system.h"

namespace {

// The longest name a file may have on the usual file systems, in bytes.
constexpr size_t kLongestName = 255;

// Notes a temporary file, before it exists, in the list that WAVELLE_TEMPORARY_LIST
// names, each path ended by a NUL byte (a name may hold a line end): the `wavelle`
// wrapper removes those still there when the program was killed before it could
// remove them itself.
void NoteTemporary(const std::string& path) {
    const char* list = std::getenv("WAVELLE_TEMPORARY_LIST");
    if (!list || !*list) return;
    AppendToFile(list, path + '\0');
}

}  // namespace

std::string TemporaryPathFor(const std::string& output, const std::string& digits) {
    const std::string suffix = ".wavelle-tmp-" + digits;
    const std::string name = FileName(output);
    size_t kept = name.size();
    if (kept + suffix.size() > kLongestName) {
        kept = kLongestName - suffix.size();
        while (kept > 0 && (uint8_t(name[kept]) & 0xC0) == 0x80) --kept;  // whole characters only
    }
    return output.substr(0, output.size() - name.size()) + name.substr(0, kept) + suffix;
}

TemporaryFile::~TemporaryFile() { Discard(); }

bool TemporaryFile::Create(const std::string& output, std::string* error) {
    Discard();
    output_ = output;
    committed_ = false;
    direct_ = false;
    // A stream is written into as it is: no file could be renamed over /dev/null
    // or /dev/stdout without replacing the system's own.
    const int kind = StreamKindOf(output);
    if (kind == kBlockDevice) {
        *error = "cannot write " + output + ": it is a block device, not a file";
        return false;
    }
    if (kind == kStream) {
        std::string reason;
        file_ = OpenStream(output, &reason);
        if (!file_) *error = "cannot write " + output + ": " + reason;
        direct_ = file_ != nullptr;
        return direct_;
    }
    // Through links: the file they end at is replaced, and they stay.
    std::string reason;
    if (!OutputTarget(output, &target_, &reason)) {
        *error = "cannot write " + output + ": " + reason;
        return false;
    }
    // A clash is all but impossible; a few tries make it harmless.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const std::string candidate = TemporaryPathFor(target_, UnpredictableName());
        bool exists = false;
        NoteTemporary(candidate);
        file_ = CreateNewFile(candidate, target_, &exists, &reason);
        if (file_) {
            path_ = candidate;
            return true;
        }
        if (!exists) {
            *error = "cannot write " + output + ": " + reason;
            return false;
        }
    }
    *error = "cannot write " + output + ": no unused temporary name beside it";
    return false;
}

bool TemporaryFile::Close(std::string* error, const std::string& reason) {
    if (!file_) return false;
    const bool flushed = std::fflush(file_) == 0 && !std::ferror(file_);
    // Only a complete file is kept once closed.
    const bool kept = direct_ || (reason.empty() && flushed && KeepWhenClosed(file_));
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!reason.empty()) {
        *error = "cannot write " + output_ + ": " + reason;
        return false;
    }
    if (!flushed || !closed) {
        *error = "cannot write " + output_ + ": write error (disk full?)";
        return false;
    }
    if (!kept) {
        *error = "cannot write " + output_ + ": the temporary file could not be kept";
        return false;
    }
    return true;
}

bool TemporaryFile::Commit(std::string* error) {
    std::string reason;
    if (direct_ && !file_) {
        committed_ = true;
        return true;
    }
    if (path_.empty() || file_) {
        *error = "cannot write " + output_ + ": the temporary file is not complete";
        return false;
    }
    if (!MoveIntoPlace(path_, target_, &reason)) {
        *error = "cannot write " + output_ + ": " + reason;
        return false;
    }
    committed_ = true;
    return true;
}

void TemporaryFile::Discard() {
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!path_.empty() && !committed_) {
        RemoveFile(path_);
    }
    path_.clear();
}

bool WriteThroughTemporary(const std::string& output,
                           const std::function<bool(std::FILE* file, std::string* reason)>& write,
                           std::string* error) {
    TemporaryFile temporary;
    if (!temporary.Create(output, error)) return false;
    std::string reason;
    const bool wrote = write(temporary.File(), &reason);
    if (!wrote && reason.empty()) reason = "write error";
    return temporary.Close(error, wrote ? std::string() : reason) && temporary.Commit(error);
}

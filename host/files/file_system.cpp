// The host's file operations on POSIX systems (the native build).
#include "host/files/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>

namespace {

std::string Reason(int error) { return std::strerror(error); }

// A path as a full one without "." and "..": the place, whether or not a file is there.
std::string Place(const std::string& path) {
    // Made absolute first, because a relative path of which nothing exists could otherwise stay
    // relative. Links are resolved in the part that exists; the rest is only tidied as text.
    std::error_code ignored;
    return std::filesystem::weakly_canonical(std::filesystem::absolute(path, ignored), ignored).string();
}

}  // namespace

std::FILE* OpenForReading(const std::string& path, std::string* reason) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *reason = Reason(errno);
        return nullptr;
    }
    // Opening a directory read-only succeeds, so it has to be refused here. The test asks the
    // descriptor, not the path, and so judges the very object that was opened.
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(fd);
        *reason = "it is a directory";
        return nullptr;
    }
    std::FILE* file = ::fdopen(fd, "rb");
    // A failed fdopen leaves the descriptor with this function. The reason is taken before the
    // close, which may change errno.
    if (!file) {
        *reason = Reason(errno);
        ::close(fd);
    }
    return file;
}

std::FILE* CreateNewFile(const std::string& path, const std::string& like, bool* exists,
                         std::string* reason) {
    *exists = false;
    // O_EXCL makes the kernel test and create in one step, and a link of that name, even a
    // dangling one, counts as existing.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        *exists = errno == EEXIST;
        *reason = Reason(errno);
        return nullptr;
    }
    // The owner and group of the file it is to replace where the system allows
    // it, then its permissions (not its set-id bits).
    struct stat model {};
    // When `like` is missing or no regular file, the new file keeps the mode the umask left it. A
    // model of mode 04755 gives 0755. Failures of either call are ignored, since the file can be
    // written without them.
    if (!like.empty() && ::stat(like.c_str(), &model) == 0 && S_ISREG(model.st_mode)) {
        (void)::fchown(fd, model.st_uid, model.st_gid);
        (void)::fchmod(fd, model.st_mode & 01777);
    }
    std::FILE* file = ::fdopen(fd, "wb");
    // The file exists by now, so it is removed again and no empty one stays behind.
    if (!file) {
        *reason = Reason(errno);
        ::close(fd);
        ::unlink(path.c_str());
    }
    return file;
}

int StreamKindOf(const std::string& path) {
    struct stat info {};
    // stat follows links, so a link to a fifo is judged as the fifo. A name with nothing behind it
    // is no stream.
    if (::stat(path.c_str(), &info) != 0) return kNotAStream;
    if (S_ISBLK(info.st_mode)) return kBlockDevice;
    if (S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)) return kStream;
    // A descriptor of the process (/dev/stdout, /dev/fd/1, /proc/self/fd/1): the
    // link or its directory lies in the process file system.
    std::error_code failed;
    const std::filesystem::path given(path);
    std::filesystem::path final = given;
    if (std::filesystem::is_symlink(given, failed)) {
        const std::filesystem::path to = std::filesystem::read_symlink(given, failed);
        if (!failed) final = to.is_absolute() ? to : given.parent_path() / to;
    }
    struct stat place {}, proc {};
    const std::string directory = final.has_parent_path() ? final.parent_path().string() : ".";
    return ::stat("/proc", &proc) == 0 && ::stat(directory.c_str(), &place) == 0 && place.st_dev == proc.st_dev
               ? kStream
               : kNotAStream;
}

std::FILE* OpenStream(const std::string& path, std::string* reason) {
    // Without O_CREAT the stream must already exist. O_APPEND matters when a descriptor's path
    // leads to a regular file: opening it anew starts at offset 0, and the bytes would otherwise
    // overwrite what is there.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) {
        *reason = Reason(errno);
        return nullptr;
    }
    std::FILE* file = ::fdopen(fd, "ab");
    if (!file) {
        *reason = Reason(errno);
        ::close(fd);
    }
    return file;
}

bool OutputTarget(const std::string& path, std::string* target, std::string* reason) {
    struct stat proc {};
    const bool haveProc = ::stat("/proc", &proc) == 0;
    std::filesystem::path at(path);
    // Forty links can be followed, the last round being left to look at where the fortieth led. A
    // longer chain is reported as a loop.
    for (int links = 0; links <= 40; ++links) {
        struct stat info {}, place {};
        const std::string directory = at.has_parent_path() ? at.parent_path().string() : ".";
        // No link (or nothing there yet), or a descriptor's link in /proc: the end.
        if (::lstat(at.c_str(), &info) != 0 || !S_ISLNK(info.st_mode) ||
            (haveProc && ::stat(directory.c_str(), &place) == 0 && place.st_dev == proc.st_dev)) {
            *target = at.string();
            return true;
        }
        std::error_code failed;
        const std::filesystem::path to = std::filesystem::read_symlink(at, failed);
        if (failed) {
            *reason = failed.message();
            return false;
        }
        // A relative link counts from the directory that holds it: a/out.png pointing to
        // ../b/real.png becomes a/../b/real.png.
        at = to.is_absolute() ? to : std::filesystem::path(directory) / to;
    }
    *reason = Reason(ELOOP);
    return false;
}

// POSIX files have no removal on close: a kept file is the only kind.
bool KeepWhenClosed(std::FILE*) { return true; }

bool MoveIntoPlace(const std::string& from, const std::string& to, std::string* reason) {
    // rename swaps the name in one step but only within one file system, so `from` has to lie on
    // the same one as `to`. After a failure `from` is still there for the caller to remove.
    if (::rename(from.c_str(), to.c_str()) == 0) return true;
    *reason = errno == EISDIR ? "it is a directory" : Reason(errno);
    return false;
}

bool RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool SameFile(const std::string& a, const std::string& b) {
    struct stat first {}, second {};
    // Device and inode together identify a file, so hard links and symbolic links to it match as
    // well. If just one path exists they differ; if neither does, their places are compared.
    const bool firstThere = ::stat(a.c_str(), &first) == 0, secondThere = ::stat(b.c_str(), &second) == 0;
    if (firstThere && secondThere) return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    return firstThere == secondThere && Place(a) == Place(b);
}

bool IsDirectory(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool AppendToFile(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    // The bytes go out in a single write, so that with O_APPEND they land together at the file's
    // end. A short write counts as failure, though part of the bytes may then be in the file.
    const bool written = ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    // close stands first so that it runs even after a failed write.
    return ::close(fd) == 0 && written;
}

std::string SpellingKey(const std::string& path) { return path; }

std::string FileName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FileStem(const std::string& path) { return std::filesystem::path(path).stem().string(); }

std::string PathInDirectory(const std::string& directory, const std::string& name) {
    // An empty directory adds no slash, which would turn the name into one at the root: "" gives
    // "a.png", while "out" and "out/" both give "out/a.png".
    return directory + (directory.empty() || directory.back() == '/' ? "" : "/") + name;
}

bool MakeDirectories(const std::string& path, std::string* reason) {
    std::error_code made;
    // The return value is of no use here, being false also when the directory was already there;
    // the error code and the test below decide.
    std::filesystem::create_directories(path, made);
    if (made) *reason = made.message();
    return !made && IsDirectory(path);
}

std::string UnpredictableName() {
    std::random_device device;
    // Each call supplies 32 bits: one fills the upper half, the other the lower. Leading zeros are
    // kept in the text, so its length is 16 digits whatever the value.
    const uint64_t value = uint64_t(device()) << 32 ^ device();
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <map>
#include <mutex>

#include "host/files/handle_stream_win.h"
#include "host/files/linux_calls_win.h"
#include "host/files/file_system.h"
#include "host/files/linux_files_win.h"

namespace {

typedef LONG(CDECL* FdToHandleProc)(int fd, unsigned int access, unsigned int attributes, HANDLE* handle);
typedef LONG(CDECL* HandleToFdProc)(HANDLE handle, unsigned int access, int* fd, unsigned int* options);

constexpr long kExists = 17, kIsDirectory = 21, kInvalid = 22, kNotSupported = 95;

template <typename Proc>
Proc NtdllCall(const char* name) {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll ? reinterpret_cast<Proc>(reinterpret_cast<void*>(GetProcAddress(ntdll, name))) : nullptr;
}

// The new files, by stream: the name each has or is to get.
struct NewFile {
    std::string path;
    bool nameless = false;  // until LinuxKeepWhenClosed
};
std::mutex newFilesLock;
std::map<std::FILE*, NewFile> newFiles;

// The directory a path's file lies in: "." for a name without a slash.
std::string DirectoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A C stream on a Linux file descriptor, through a wine handle of the same file.
// The descriptor is closed in every case.
std::FILE* StreamOfDescriptor(long fd, DWORD access, int flags, const char* mode, std::string* reason) {
    static const FdToHandleProc toHandle = NtdllCall<FdToHandleProc>("wine_server_fd_to_handle");
    HANDLE handle = nullptr;
    const bool made = toHandle && toHandle(int(fd), access | SYNCHRONIZE | FILE_READ_ATTRIBUTES, 0, &handle) == 0;
    LinuxCall(kLinuxClose, fd);
    if (!made) {
        *reason = "Too many open files";
        return nullptr;
    }
    return StreamOfHandle(handle, flags, mode, reason);
}

// What a new file takes of `like` when it is a file: its owner and group where
// the system allows it, then its permission bits (not its set-id bits); else
// nothing to set (the umask has made the bits).
void TakePermissions(long fd, const std::string& like) {
    LinuxFileStatus status;
    if (like.empty() || LinuxStatus(kLinuxStat64, like, &status) != 0 || !status.IsRegular()) return;
    LinuxCall(kLinuxFchown32, fd, long(status.owner), long(status.group));  // refused unless allowed
    LinuxCall(kLinuxFchmod, fd, long(status.mode & 01777));
}

}  // namespace

std::FILE* LinuxOpenForReading(const std::string& path, std::string* reason) {
    const long fd = LinuxCall(kLinuxOpen, long(path.c_str()), kLinuxReadOnly | kLinuxLargeFile | kLinuxCloseOnExec);
    if (fd < 0) {
        *reason = LinuxReason(-fd);
        return nullptr;
    }
    LinuxFileStatus status;
    if (LinuxStatusOfDescriptor(fd, &status) == 0 && status.IsDirectory()) {
        LinuxCall(kLinuxClose, fd);
        *reason = "it is a directory";
        return nullptr;
    }
    return StreamOfDescriptor(fd, GENERIC_READ, _O_RDONLY, "rb", reason);
}

std::FILE* LinuxCreateNewFile(const std::string& path, const std::string& like, bool* exists,
                              std::string* reason) {
    *exists = false;
    // Something of that name already (a link included): another name is to be tried.
    LinuxFileStatus status;
    if (LinuxStatus(kLinuxLstat64, path, &status) == 0) {
        *exists = true;
        *reason = LinuxReason(kExists);
        return nullptr;
    }
    // A file with no name, in the directory it is to be named in: it is gone with
    // the process however that ends, until it is given its name.
    const long flags = kLinuxWriteOnly | kLinuxLargeFile | kLinuxCloseOnExec;
    long fd = LinuxCall(kLinuxOpen, long(DirectoryOf(path).c_str()), flags | kLinuxUnnamedFile, 0666);
    const bool named = fd == -kNotSupported || fd == -kIsDirectory || fd == -kInvalid;
    if (named)  // a file system without nameless files: a new file only, never through a link
        fd = LinuxCall(kLinuxOpen, long(path.c_str()), flags | kLinuxCreate | kLinuxExclusive | kLinuxNoFollow, 0666);
    if (fd < 0) {
        *exists = fd == -kExists;
        *reason = LinuxReason(-fd);
        return nullptr;
    }
    TakePermissions(fd, like);
    std::FILE* file = StreamOfDescriptor(fd, GENERIC_WRITE, _O_WRONLY, "wb", reason);
    if (!file) {
        if (named) LinuxCall(kLinuxUnlink, long(path.c_str()));
        return nullptr;
    }
    const std::lock_guard<std::mutex> hold(newFilesLock);
    newFiles[file] = NewFile{path, !named};
    return file;
}

bool IsLinuxNewFile(std::FILE* file) {
    const std::lock_guard<std::mutex> hold(newFilesLock);
    return newFiles.count(file) != 0;
}

bool LinuxKeepWhenClosed(std::FILE* file) {
    static const HandleToFdProc toFd = NtdllCall<HandleToFdProc>("wine_server_handle_to_fd");
    std::string path;
    {
        const std::lock_guard<std::mutex> hold(newFilesLock);
        const auto found = newFiles.find(file);
        if (found == newFiles.end()) return false;
        path = found->second.path;
        if (!found->second.nameless) {  // created under its name
            newFiles.erase(found);
            return true;
        }
    }
    const intptr_t handle = _get_osfhandle(_fileno(file));
    int fd = -1;
    unsigned int options = 0;
    if (!toFd || handle == -1 || toFd(HANDLE(handle), 0, &fd, &options) != 0) return false;
    // The link is made only where nothing is: never over a file, never through a link.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    const long linked = LinuxCall(kLinuxLinkat, kLinuxAtCurrentDirectory, long(self.c_str()),
                                  kLinuxAtCurrentDirectory, long(path.c_str()), kLinuxAtFollowLink);
    LinuxCall(kLinuxClose, fd);
    if (linked != 0) return false;  // still nameless: whatever took the name is not ours to remove
    const std::lock_guard<std::mutex> hold(newFilesLock);
    newFiles.erase(file);
    return true;
}

namespace {

// Whether `path` lies in the process file system (/proc) itself.
bool InProcFileSystem(const std::string& path) {
    LinuxFileStatus proc, place;
    return LinuxStatus(kLinuxStat64, "/proc", &proc) == 0 && LinuxStatus(kLinuxStat64, path, &place) == 0 &&
           place.device == proc.device;
}

// The descriptor of this process that `path` names as its last part
// (/proc/self/fd/1, /dev/fd/2), or -1.
long OwnDescriptor(const std::string& path) {
    const std::string name = NameOf(path);
    if (name.empty() || name.size() > 9 || name.find_first_not_of("0123456789") != std::string::npos) return -1;
    LinuxFileStatus directory, own;
    if (LinuxStatus(kLinuxStat64, DirectoryOf(path), &directory) != 0 ||
        LinuxStatus(kLinuxStat64, "/proc/self/fd", &own) != 0 || directory.device != own.device ||
        directory.inode != own.inode)
        return -1;
    return std::stol(name);
}

}  // namespace

bool LinuxFinalTarget(const std::string& path, std::string* target, std::string* reason) {
    constexpr int kMostLinks = 40;  // as the kernel follows
    constexpr long kTooManyLinks = 40;
    std::string at = path;
    for (int links = 0; links <= kMostLinks; ++links) {
        LinuxFileStatus status;
        // A name that is not there, or no link: the end. A link of the process file
        // system (a descriptor's) is an end of its own: it names an open file.
        if (LinuxStatus(kLinuxLstat64, at, &status) != 0 || !status.IsLink() || InProcFileSystem(DirectoryOf(at))) {
            *target = at;
            return true;
        }
        char to[4096];
        const long length = LinuxCall(kLinuxReadlink, long(at.c_str()), long(to), long(sizeof to));
        if (length <= 0 || size_t(length) >= sizeof to) {
            *reason = LinuxReason(length < 0 ? -length : kTooManyLinks);
            return false;
        }
        const std::string next(to, size_t(length));
        at = next[0] == '/' ? next : DirectoryOf(at) + "/" + next;
    }
    *reason = LinuxReason(kTooManyLinks);
    return false;
}

int LinuxStreamKind(const std::string& path) {
    std::string target, reason;
    if (!LinuxFinalTarget(path, &target, &reason)) return kNotAStream;
    if (OwnDescriptor(target) >= 0) return kStream;
    LinuxFileStatus status;
    if (LinuxStatus(kLinuxStat64, target, &status) != 0) return kNotAStream;
    if (status.IsBlockDevice()) return kBlockDevice;
    if (status.IsStream()) return kStream;
    // Another file of the process file system (another process's descriptor).
    return InProcFileSystem(DirectoryOf(target)) ? kStream : kNotAStream;
}

std::FILE* LinuxOpenStream(const std::string& path, std::string* reason) {
    std::string target;
    if (!LinuxFinalTarget(path, &target, reason)) return nullptr;
    // A descriptor the program inherited (/dev/stdout) is written through itself,
    // at its own place: what the caller wrote before and writes after stays in
    // order around it, in a file as in a pipe.
    const long own = OwnDescriptor(target);
    if (own >= 0) {
        // Wine's own descriptors (its pipes, a directory it holds open) take the
        // numbers of those the program was not given; they are closed on exec,
        // or a directory, and never one the caller opened.
        const long flags = LinuxCall(kLinuxFcntl64, own, kLinuxGetDescriptorFlags);
        LinuxFileStatus status;
        if (flags < 0 || (flags & kLinuxDescriptorCloseOnExec) ||
            (LinuxStatusOfDescriptor(own, &status) == 0 && status.IsDirectory())) {
            *reason = "descriptor " + std::to_string(own) + " is not open";
            return nullptr;
        }
        const long fd = LinuxCall(kLinuxDup, own);
        if (fd < 0) {
            *reason = LinuxReason(-fd);
            return nullptr;
        }
        return StreamOfDescriptor(fd, GENERIC_WRITE, _O_WRONLY, "wb", reason);
    }
    const long fd = LinuxCall(kLinuxOpen, long(target.c_str()), kLinuxWriteOnly | kLinuxAppend | kLinuxLargeFile | kLinuxCloseOnExec);
    if (fd < 0) {
        *reason = LinuxReason(-fd);
        return nullptr;
    }
    return StreamOfDescriptor(fd, GENERIC_WRITE, _O_WRONLY | _O_APPEND, "ab", reason);
}

bool LinuxMoveIntoPlace(const std::string& from, const std::string& to, std::string* reason) {
    LinuxFileStatus status;
    if (LinuxStatus(kLinuxStat64, to, &status) == 0 && status.IsDirectory()) {
        *reason = "it is a directory";
        return false;
    }
    const long result = LinuxCall(kLinuxRename, long(from.c_str()), long(to.c_str()));
    if (result == 0) return true;
    *reason = LinuxReason(-result);
    return false;
}

bool LinuxRemoveFile(const std::string& path) {
    {
        // A nameless file is gone once closed: there is nothing to remove.
        const std::lock_guard<std::mutex> hold(newFilesLock);
        for (auto at = newFiles.begin(); at != newFiles.end(); ++at)
            if (at->second.path == path) {
                const bool nameless = at->second.nameless;
                newFiles.erase(at);
                if (nameless) return true;
                break;
            }
    }
    return LinuxCall(kLinuxUnlink, long(path.c_str())) == 0;
}

bool LinuxSameFile(const std::string& a, const std::string& b) {
    LinuxFileStatus first, second;
    const bool firstThere = LinuxStatus(kLinuxStat64, a, &first) == 0;
    const bool secondThere = LinuxStatus(kLinuxStat64, b, &second) == 0;
    if (firstThere && secondThere) return first.device == second.device && first.inode == second.inode;
    if (firstThere != secondThere) return false;
    // Neither is there: the same place when their directories are one and the
    // names are the same.
    const std::string name = NameOf(a);
    if (name != NameOf(b) || name.empty() || name == "." || name == "..") return a == b;
    return LinuxSameFile(DirectoryOf(a), DirectoryOf(b)) && LinuxIsDirectory(DirectoryOf(a));
}

bool LinuxIsDirectory(const std::string& path) {
    // A descriptor of the program's (/dev/stdout) is a stream, whatever wine holds
    // open under the number of one the program was not given.
    std::string target, reason;
    if (LinuxFinalTarget(path, &target, &reason) && OwnDescriptor(target) >= 0) return false;
    LinuxFileStatus status;
    return LinuxStatus(kLinuxStat64, path, &status) == 0 && status.IsDirectory();
}

bool LinuxAppendToFile(const std::string& path, const std::string& bytes) {
    const long fd = LinuxCall(kLinuxOpen, long(path.c_str()),
                              kLinuxWriteOnly | kLinuxAppend | kLinuxCreate | kLinuxLargeFile | kLinuxCloseOnExec, 0666);
    if (fd < 0) return false;
    const long written = LinuxCall(kLinuxWrite, fd, long(bytes.data()), long(bytes.size()));
    LinuxCall(kLinuxClose, fd);
    return written == long(bytes.size());
}

bool LinuxMakeDirectories(const std::string& path, std::string* reason) {
    if (LinuxIsDirectory(path)) return true;
    if (path != "/" && !LinuxMakeDirectories(DirectoryOf(path), reason)) return false;
    const long made = LinuxCall(kLinuxMkdir, long(path.c_str()), 0777);
    if (made == 0 || (made == -kExists && LinuxIsDirectory(path))) return true;
    *reason = LinuxReason(-made);
    return false;
}

bool LinuxEnterDirectory(const std::string& path, std::string* reason) {
    constexpr long kNameTooLong = 36;
    long entered = LinuxCall(kLinuxChdir, long(path.c_str()));
    if (entered == -kNameTooLong) {
        // Part by part, each shorter than the kernel's 4096 bytes.
        constexpr size_t kPart = 3000;
        size_t at = 0;
        if (path[0] == '/') entered = LinuxCall(kLinuxChdir, long("/"));
        while (entered == 0 && at < path.size()) {
            size_t end = path.size();
            if (end - at > kPart) {
                end = path.rfind('/', at + kPart);
                if (end == std::string::npos || end <= at) {
                    entered = -kNameTooLong;  // one name longer than a part
                    break;
                }
            }
            const std::string part = path.substr(at, end - at);
            if (!part.empty()) entered = LinuxCall(kLinuxChdir, long(part.c_str()));
            at = end + 1;
        }
    }
    if (entered == 0) return true;
    *reason = LinuxReason(-entered);
    return false;
}

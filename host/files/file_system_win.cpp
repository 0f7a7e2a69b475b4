// The host's file operations on Windows: wide calls throughout.
#define _CRT_RAND_S  // rand_s, the system's unpredictable numbers
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "host/files/file_system.h"
#include "host/files/handle_stream_win.h"
#include "host/files/linux_files_win.h"
#include "host/files/unix_mode_win.h"
#include "host/files/wide_path_win.h"

namespace {

// The reason for a system error code, in the words the C library uses for the
// common ones; one line, without the system's line end.
std::string Reason(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_NETPATH: return "No such file or directory";
    case ERROR_ACCESS_DENIED: return "Permission denied";
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return "File exists";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return "No space left on device";
    case ERROR_WRITE_PROTECT: return "Read-only file system";
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return "the file is in use by another program";
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY: return "not a valid file name";
    case ERROR_FILENAME_EXCED_RANGE: return "File name too long";
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return "Not enough memory";
    case ERROR_TOO_MANY_OPEN_FILES: return "Too many open files";
    default: break;
    }
    return "system error " + std::to_string(error);
}

bool IsDirectoryW(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool SetDeleteOnClose(HANDLE handle, bool remove) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = remove ? TRUE : FALSE;
    return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

struct FileIdentity {
    DWORD volume = 0, high = 0, low = 0;
};

bool IdentityOf(const std::wstring& path, FileIdentity* identity) {
    const HANDLE handle = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool got = GetFileInformationByHandle(handle, &info) != 0;
    CloseHandle(handle);
    if (!got) return false;
    *identity = FileIdentity{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
    return true;
}

std::wstring FullPath(const std::wstring& path) {
    const DWORD length = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (length == 0) return path;
    std::wstring full(length, L'\0');
    const DWORD written = GetFullPathNameW(path.c_str(), length, full.data(), nullptr);
    full.resize(written);
    return full;
}

}  // namespace

// Each operation below goes through Linux calls when a path it is given is a Unix
// one under wine on Linux (ThroughLinuxCalls), and through wine's or Windows'
// calls otherwise.

std::FILE* OpenForReading(const std::string& path, std::string* reason) {
    if (ThroughLinuxCalls(path)) return LinuxOpenForReading(UnixPath(path), reason);
    const std::wstring wide = WidePath(path);
    if (IsDirectoryW(wide)) {
        *reason = "it is a directory";
        return nullptr;
    }
    const HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        *reason = Reason(GetLastError());
        return nullptr;
    }
    return StreamOfHandle(handle, _O_RDONLY, "rb", reason);
}

std::FILE* CreateNewFile(const std::string& path, const std::string& like, bool* exists,
                         std::string* reason) {
    if (ThroughLinuxCalls(path)) return LinuxCreateNewFile(UnixPath(path), UnixPath(like), exists, reason);
    *exists = false;
    const std::wstring wide = WidePath(path);
    // A new file only: CREATE_NEW fails on anything of that name, a link included.
    const HANDLE handle = CreateFileW(wide.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        *exists = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
        *reason = Reason(error);
        return nullptr;
    }
    // Deleted when its handle closes, however the process ends (a signal, a kill):
    // KeepWhenClosed takes that back once the file is complete.
    SetDeleteOnClose(handle, true);
    // Before a byte is written: the owner, group and permissions of the file it
    // is to replace (not its set-id bits), or the permissions of a new file of the
    // caller's.
    uint32_t mode = 0;
    if (!like.empty()) SetUnixOwnerLike(wide, WidePath(like));
    if ((!like.empty() && UnixModeOf(WidePath(like), &mode)) || NewFileUnixMode(&mode))
        SetUnixMode(wide, mode & 01777);
    std::FILE* file = StreamOfHandle(handle, _O_WRONLY, "wb", reason);
    if (!file) DeleteFileW(wide.c_str());
    return file;
}

bool KeepWhenClosed(std::FILE* file) {
    if (IsLinuxNewFile(file)) return LinuxKeepWhenClosed(file);
    const intptr_t handle = _get_osfhandle(_fileno(file));
    return handle != -1 && SetDeleteOnClose(HANDLE(handle), false);
}

// Windows paths name files only.
int StreamKindOf(const std::string& path) { return ThroughLinuxCalls(path) ? LinuxStreamKind(UnixPath(path)) : kNotAStream; }

std::FILE* OpenStream(const std::string& path, std::string* reason) {
    if (ThroughLinuxCalls(path)) return LinuxOpenStream(UnixPath(path), reason);
    *reason = "not a stream";
    return nullptr;
}

// Windows paths: a link is replaced, as the system's own moves do.
bool OutputTarget(const std::string& path, std::string* target, std::string* reason) {
    if (ThroughLinuxCalls(path)) return LinuxFinalTarget(UnixPath(path), target, reason);
    *target = path;
    return true;
}

bool MoveIntoPlace(const std::string& from, const std::string& to, std::string* reason) {
    if (ThroughLinuxCalls(from) || ThroughLinuxCalls(to)) return LinuxMoveIntoPlace(UnixPath(from), UnixPath(to), reason);
    const std::wstring target = WidePath(to);
    if (IsDirectoryW(target)) {
        *reason = "it is a directory";
        return false;
    }
    if (MoveFileExW(WidePath(from).c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    *reason = Reason(GetLastError());
    return false;
}

bool RemoveFile(const std::string& path) {
    if (ThroughLinuxCalls(path)) return LinuxRemoveFile(UnixPath(path));
    return DeleteFileW(WidePath(path).c_str()) != 0;
}

bool SameFile(const std::string& a, const std::string& b) {
    if (ThroughLinuxCalls(a) || ThroughLinuxCalls(b)) return LinuxSameFile(UnixPath(a), UnixPath(b));
    const std::wstring first = WidePath(a), second = WidePath(b);
    FileIdentity one, other;
    const bool firstThere = IdentityOf(first, &one), secondThere = IdentityOf(second, &other);
    if (firstThere && secondThere)
        return one.volume == other.volume && one.high == other.high && one.low == other.low;
    // Names are looked up without regard to case.
    return firstThere == secondThere && lstrcmpiW(FullPath(first).c_str(), FullPath(second).c_str()) == 0;
}

bool IsDirectory(const std::string& path) {
    if (ThroughLinuxCalls(path)) return LinuxIsDirectory(UnixPath(path));
    return IsDirectoryW(WidePath(path));
}

bool AppendToFile(const std::string& path, const std::string& bytes) {
    if (ThroughLinuxCalls(path)) return LinuxAppendToFile(UnixPath(path), bytes);
    const HANDLE handle = CreateFileW(WidePath(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool wrote = WriteFile(handle, bytes.data(), DWORD(bytes.size()), &written, nullptr) && written == bytes.size();
    CloseHandle(handle);
    return wrote;
}

std::string SpellingKey(const std::string& path) {
    if (IsUnixPath(path)) return path;
    const std::wstring wide = Wide(path);
    std::wstring lower(wide.size(), L'\0');
    if (wide.empty() || LCMapStringW(LOCALE_INVARIANT, LCMAP_LOWERCASE, wide.data(), int(wide.size()), lower.data(),
                                     int(lower.size())) != int(wide.size()))
        return path;
    return Utf8(lower);
}

// A Unix path under wine is parted by slashes only (a backslash or a colon is part
// of a name there); a Windows one by both and by its drive.
std::string FileName(const std::string& path) {
    const size_t slash = path.find_last_of(IsUnixPath(path) ? "/" : "/\\:");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FileStem(const std::string& path) {
    const std::string name = FileName(path);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 || name == ".." ? name : name.substr(0, dot);
}

// A slash joins them, which both kinds of path take; a Windows directory may end
// in its own separator.
std::string PathInDirectory(const std::string& directory, const std::string& name) {
    const char last = directory.empty() ? '/' : directory.back();
    const bool ended = last == '/' || (last == '\\' && !IsUnixPath(directory));
    return directory + (ended ? "" : "/") + name;
}

bool MakeDirectories(const std::string& path, std::string* reason) {
    if (ThroughLinuxCalls(path)) return LinuxMakeDirectories(UnixPath(path), reason);
    std::error_code made;
    std::filesystem::create_directories(std::filesystem::path(WidePath(path)), made);
    if (made) *reason = made.message();
    return !made && IsDirectory(path);
}

std::string UnpredictableName() {
    std::string text;
    for (int i = 0; i < 2; ++i) {
        unsigned int value = 0;
        if (rand_s(&value) != 0) value = GetTickCount() ^ (GetCurrentProcessId() << 16) ^ unsigned(i);
        char part[9];
        std::snprintf(part, sizeof part, "%08x", value);
        text += part;
    }
    return text;
}

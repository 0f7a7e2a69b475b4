// The calls go to the Linux kernel directly, and only when the program runs under
// wine on Linux: the path is turned into its Unix name by wine, and the kernel
// answers for that file as for any other program.
#include <windows.h>

#include "host/files/linux_calls_win.h"
#include "host/files/unix_mode_win.h"

namespace {

typedef char*(CDECL* UnixNameProc)(LPCWSTR);

// wine's call for the Unix name of a path, when running under wine on Linux.
UnixNameProc UnixNameCall() {
    static const UnixNameProc toUnix = [] {
        if (!OnLinuxUnderWine()) return UnixNameProc(nullptr);
        return reinterpret_cast<UnixNameProc>(reinterpret_cast<void*>(
            GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    }();
    return toUnix;
}

// The Unix name of `path`, or empty.
std::string UnixName(const std::wstring& path) {
    const UnixNameProc toUnix = UnixNameCall();
    char* name = toUnix ? toUnix(path.c_str()) : nullptr;
    if (!name) return std::string();
    std::string copy(name);
    HeapFree(GetProcessHeap(), 0, name);
    return copy;
}

}  // namespace

bool UnixModeOf(const std::wstring& path, uint32_t* mode) { return UnixModeOfUnixPath(UnixName(path), mode); }

bool UnixModeOfUnixPath(const std::string& path, uint32_t* mode) {
    LinuxFileStatus status;
    if (path.empty() || LinuxStatus(kLinuxStat64, path, &status) != 0 || !status.IsRegular()) return false;
    *mode = status.mode & 07777;
    return true;
}

bool NewFileUnixMode(uint32_t* mode) {
    if (!UnixNameCall()) return false;
    const long umask = LinuxCall(kLinuxUmask, 0);
    LinuxCall(kLinuxUmask, umask);
    *mode = 0666 & ~uint32_t(umask);
    return true;
}

bool SetUnixOwnerLike(const std::wstring& path, const std::wstring& like) {
    const std::string name = UnixName(path), model = UnixName(like);
    LinuxFileStatus status;
    if (name.empty() || model.empty() || LinuxStatus(kLinuxStat64, model, &status) != 0 || !status.IsRegular())
        return false;
    return LinuxCall(kLinuxChown32, long(name.c_str()), long(status.owner), long(status.group)) == 0;
}

bool SetUnixMode(const std::wstring& path, uint32_t mode) {
    const std::string name = UnixName(path);
    return !name.empty() && LinuxCall(kLinuxChmod, long(name.c_str()), long(mode & 07777)) == 0;
}

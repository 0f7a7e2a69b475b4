// The calls go to the Linux kernel directly (the i386 system call gate), and only
// when the program runs under wine on Linux: the path is turned into its Unix
// name by wine, and the kernel answers for that file as for any other program.
#include <windows.h>

#include <cstring>

#include "host/unix_mode_win.h"

namespace {

constexpr long kSysChmod = 15, kSysUmask = 60, kSysStat64 = 195;  // i386 system call numbers

typedef char*(CDECL* UnixNameProc)(LPCWSTR);
typedef void(CDECL* HostVersionProc)(const char** sysname, const char** release);

// wine's call for the Unix name of a path, when running under wine on Linux.
UnixNameProc UnixNameCall() {
    static const UnixNameProc toUnix = [] {
        const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
        const auto version = ntdll ? reinterpret_cast<HostVersionProc>(
                                         reinterpret_cast<void*>(GetProcAddress(ntdll, "wine_get_host_version")))
                                   : nullptr;
        if (!version) return UnixNameProc(nullptr);
        const char* system = nullptr;
        const char* release = nullptr;
        version(&system, &release);
        if (!system || std::strcmp(system, "Linux") != 0) return UnixNameProc(nullptr);
        return reinterpret_cast<UnixNameProc>(reinterpret_cast<void*>(
            GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    }();
    return toUnix;
}

// The Unix name of `path` (to be freed with HeapFree), or null.
char* UnixName(const std::wstring& path) {
    const UnixNameProc toUnix = UnixNameCall();
    return toUnix ? toUnix(path.c_str()) : nullptr;
}

long SystemCall(long number, long first, long second) {
#if defined(__i386__)
    long result;
    asm volatile("int $0x80" : "=a"(result) : "a"(number), "b"(first), "c"(second) : "memory");
    return result;
#else
    (void)number, (void)first, (void)second;
    return -1;
#endif
}

}  // namespace

bool UnixModeOf(const std::wstring& path, uint32_t* mode) {
    char* name = UnixName(path);
    if (!name) return false;
    alignas(8) unsigned char status[128] = {};  // struct stat64: the mode at offset 16
    const long result = SystemCall(kSysStat64, long(name), long(status));
    HeapFree(GetProcessHeap(), 0, name);
    if (result != 0) return false;
    uint32_t bits = 0;
    std::memcpy(&bits, status + 16, sizeof bits);
    if ((bits & 0170000) != 0100000) return false;  // a regular file only
    *mode = bits & 07777;
    return true;
}

bool NewFileUnixMode(uint32_t* mode) {
    if (!UnixNameCall()) return false;
    const long umask = SystemCall(kSysUmask, 0, 0);
    SystemCall(kSysUmask, umask, 0);
    *mode = 0666 & ~uint32_t(umask);
    return true;
}

bool SetUnixMode(const std::wstring& path, uint32_t mode) {
    char* name = UnixName(path);
    if (!name) return false;
    const long result = SystemCall(kSysChmod, long(name), long(mode & 07777));
    HeapFree(GetProcessHeap(), 0, name);
    return result == 0;
}

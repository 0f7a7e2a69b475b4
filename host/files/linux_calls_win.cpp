/*
 * Makes i386 Linux system calls from a Windows program under wine and turns their results into
 * file statuses and messages. LinuxCall asks OnLinuxUnderWine before it traps, and both status
 * functions go through it with a raw buffer that Stat64Bytes decodes. Failures come back as
 * negative error numbers, while LinuxReason takes the positive number, so a caller negates first:
 * -13 becomes 13, "Permission denied".
 */
#include <windows.h>

#include <cstring>

#include "host/files/linux_calls_win.h"

namespace {

typedef void(CDECL* HostVersionProc)(const char** sysname, const char** release);

// struct stat64 of i386: the device at offset 0, the mode at 16, the owner and
// group at 24 and 28, the inode at 88.
struct Stat64Bytes {
    // The last field read, the inode, ends at byte 96 (88 + 8), inside the buffer.
    alignas(8) unsigned char bytes[128] = {};
    LinuxFileStatus Read() const {
        LinuxFileStatus status;
        std::memcpy(&status.device, bytes + 0, sizeof status.device);
        std::memcpy(&status.mode, bytes + 16, sizeof status.mode);
        std::memcpy(&status.owner, bytes + 24, sizeof status.owner);
        std::memcpy(&status.group, bytes + 28, sizeof status.group);
        std::memcpy(&status.inode, bytes + 88, sizeof status.inode);
        return status;
    }
};

}  // namespace

bool OnLinuxUnderWine() {
    // Worked out on the first call and kept, since LinuxCall asks every time.
    static const bool onLinux = [] {
        const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
        const auto version = ntdll ? reinterpret_cast<HostVersionProc>(
                                         reinterpret_cast<void*>(GetProcAddress(ntdll, "wine_get_host_version")))
                                   : nullptr;
        // Windows' own ntdll has no such export.
        if (!version) return false;
        const char* system = nullptr;
        const char* release = nullptr;
        version(&system, &release);
        // Wine runs on other kernels too, where these call numbers would mean something else.
        return system && std::strcmp(system, "Linux") == 0;
    }();
    return onLinux;
}

long LinuxCall(long number, long first, long second, long third, long fourth, long fifth) {
#if defined(__i386__)
    if (!OnLinuxUnderWine()) return -38;  // ENOSYS
    long result;
    // Buffers are passed as plain integers, so the "memory" clobber tells the compiler that the
    // kernel may read or write them.
    asm volatile("int $0x80"
                 : "=a"(result)
                 : "a"(number), "b"(first), "c"(second), "d"(third), "S"(fourth), "D"(fifth)
                 : "memory");
    return result;
#else
    (void)number, (void)first, (void)second, (void)third, (void)fourth, (void)fifth;
    return -38;
#endif
}

long LinuxStatus(long call, const std::string& path, LinuxFileStatus* status) {
    Stat64Bytes bytes;
    const long result = LinuxCall(call, long(path.c_str()), long(bytes.bytes));
    // On failure the caller's status keeps its old contents, so the result must be checked first.
    if (result == 0) *status = bytes.Read();
    return result;
}

long LinuxStatusOfDescriptor(long fd, LinuxFileStatus* status) {
    Stat64Bytes bytes;
    const long result = LinuxCall(kLinuxFstat64, fd, long(bytes.bytes));
    if (result == 0) *status = bytes.Read();
    return result;
}

std::string LinuxReason(long error) {
    switch (error) {
    case 2: return "No such file or directory";
    case 13:
    case 1: return "Permission denied";
    case 17: return "File exists";
    case 20: return "Not a directory";
    case 21: return "it is a directory";
    case 24:
    case 23: return "Too many open files";
    case 28: return "No space left on device";
    case 30: return "Read-only file system";
    case 36: return "File name too long";
    case 40: return "Too many levels of symbolic links";
    case 12: return "Not enough memory";
    case 18: return "Invalid cross-device link";
    case 5: return "Input/output error";
    case 6: return "No such device or address";
    case 16: return "Device or resource busy";
    case 22: return "Invalid argument";
    case 27: return "File too large";
    case 95: return "Operation not supported";
    case 122: return "Disk quota exceeded";
    default: break;
    }
    return "system error " + std::to_string(error);
}

// Under wine on Linux, calls made straight to the Linux kernel (the i386 system
// call gate), for what wine's file calls cannot do: names Windows refuses, Unix
// permission bits. The kernel answers this process as any other program.
#pragma once

#include <cstdint>
#include <string>

// Whether the program runs under wine on Linux (so that the calls below may be made).
bool OnLinuxUnderWine();

// i386 system call numbers of the calls the host makes.
enum LinuxCallNumber : long {
    kLinuxRead = 3,
    kLinuxWrite = 4,
    kLinuxOpen = 5,
    kLinuxClose = 6,
    kLinuxUnlink = 10,
    kLinuxChdir = 12,
    kLinuxChmod = 15,
    kLinuxGetpid = 20,
    kLinuxKill = 37,
    kLinuxRename = 38,
    kLinuxMkdir = 39,
    kLinuxDup = 41,
    kLinuxReadlink = 85,
    kLinuxUmask = 60,
    kLinuxFchmod = 94,
    kLinuxRtSigaction = 174,
    kLinuxGetcwd = 183,
    kLinuxStat64 = 195,
    kLinuxLstat64 = 196,
    kLinuxFstat64 = 197,
    kLinuxFchown32 = 207,
    kLinuxChown32 = 212,
    kLinuxFcntl64 = 221,
    kLinuxLinkat = 303,
};

// Open flags and the like (i386 values).
constexpr long kLinuxReadOnly = 0, kLinuxWriteOnly = 01, kLinuxCreate = 0100, kLinuxExclusive = 0200,
               kLinuxAppend = 02000,
               kLinuxLargeFile = 0100000, kLinuxNoFollow = 0400000, kLinuxCloseOnExec = 02000000,
               kLinuxUnnamedFile = 020200000;  // O_TMPFILE: a file with no name until it is linked
constexpr long kLinuxAtCurrentDirectory = -100, kLinuxAtFollowLink = 0x400;
constexpr long kLinuxGetDescriptorFlags = 1, kLinuxDescriptorCloseOnExec = 1;  // F_GETFD, FD_CLOEXEC

// The call's result, or minus the error number (errno).
long LinuxCall(long number, long first = 0, long second = 0, long third = 0, long fourth = 0, long fifth = 0);

// What the host reads of a file's status.
struct LinuxFileStatus {
    uint64_t device = 0, inode = 0;
    uint32_t mode = 0;  // type and permission bits
    uint32_t owner = 0, group = 0;
    bool IsDirectory() const { return (mode & 0170000) == 0040000; }
    bool IsRegular() const { return (mode & 0170000) == 0100000; }
    bool IsLink() const { return (mode & 0170000) == 0120000; }
    bool IsBlockDevice() const { return (mode & 0170000) == 0060000; }
    // A character device, a fifo or a socket: written as a stream.
    bool IsStream() const {
        const uint32_t type = mode & 0170000;
        return type == 0020000 || type == 0010000 || type == 0140000;
    }
};

// The status of the file `path` names (`call`: kLinuxStat64 follows a link,
// kLinuxLstat64 does not); minus errno when there is none.
long LinuxStatus(long call, const std::string& path, LinuxFileStatus* status);
// The status of an open file descriptor.
long LinuxStatusOfDescriptor(long fd, LinuxFileStatus* status);

// A one-line reason for an error number, in the words the C library uses.
std::string LinuxReason(long error);

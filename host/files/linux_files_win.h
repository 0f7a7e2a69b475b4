// The host's file operations through Linux calls, under wine on Linux, for every
// Unix path: wine would take a name as Windows does (without regard to case, a
// trailing dot or space dropped, some characters refused), so that a name would
// not always be the file Linux says it is. A new file is created exclusively and
// never through a link, is gone if the process ends before it is complete, gets
// the permissions (and, where allowed, the owner and group) of the file it
// replaces or those of the caller's umask, and only a rename puts it in place.
// Paths are absolute Unix paths; reasons are one line.
#pragma once

#include <cstdio>
#include <string>

std::FILE* LinuxOpenForReading(const std::string& path, std::string* reason);

// The file has no name until LinuxKeepWhenClosed gives it `path` (on a file
// system that cannot make nameless files it is created under `path` at once).
std::FILE* LinuxCreateNewFile(const std::string& path, const std::string& like, bool* exists,
                              std::string* reason);

// Whether `file` was made by LinuxCreateNewFile.
bool IsLinuxNewFile(std::FILE* file);
// Gives such a file its name, exclusively: false when it has none (it is then gone
// once closed).
bool LinuxKeepWhenClosed(std::FILE* file);

// Whether `path` names a stream to write into as it is (StreamKind).
int LinuxStreamKind(const std::string& path);
// Opens such a stream for writing, appending.
std::FILE* LinuxOpenStream(const std::string& path, std::string* reason);

bool LinuxMoveIntoPlace(const std::string& from, const std::string& to, std::string* reason);
bool LinuxRemoveFile(const std::string& path);
bool LinuxSameFile(const std::string& a, const std::string& b);
bool LinuxIsDirectory(const std::string& path);
// Appends `bytes` to the file, made with the umask's permissions when missing.
bool LinuxAppendToFile(const std::string& path, const std::string& bytes);
// Makes the directory and those above it that are missing.
bool LinuxMakeDirectories(const std::string& path, std::string* reason);
// The file an output `path` ends at: each link of its last part followed to where
// it points, up to a name that is no link (or not there yet), or a descriptor's
// link in /proc (/dev/stdout ends at /proc/self/fd/1). False, with the reason,
// for a loop of links.
bool LinuxFinalTarget(const std::string& path, std::string* target, std::string* reason);
// Makes `path` the process's Linux working directory, from which relative Unix
// paths are read; one longer than the kernel takes at once is entered in parts.
bool LinuxEnterDirectory(const std::string& path, std::string* reason);

// The few file operations the host needs beyond reading and writing a stream, on
// paths in UTF-8. Every file the command line reads or writes goes through them,
// so that a name reaches the file it names: under wine on Linux a Unix path goes
// to the kernel as it stands, a Windows one through wide calls. Each failure comes
// with a one-line reason that names no file.
#pragma once

#include <cstdio>
#include <string>

// Opens an existing file for reading bytes. Null, with the reason, when it cannot:
// a directory is refused as one.
std::FILE* OpenForReading(const std::string& path, std::string* reason);

// Creates `path` as a new file for writing bytes, exclusively: never an existing
// file, never through a link. With `like` naming an existing file, the new one
// gets its permissions; otherwise the system's defaults for a new file (the
// caller's umask). Null, with the reason, when it cannot; `*exists` then tells
// whether something of that name is in the way.
std::FILE* CreateNewFile(const std::string& path, const std::string& like, bool* exists,
                         std::string* reason);

// A file made by CreateNewFile is removed when it is closed, or when the process
// ends in any way, unless this is called before it is closed (a file system that
// cannot do so keeps it, and the caller removes what it does not keep). False when
// the file would still be removed.
bool KeepWhenClosed(std::FILE* file);

// What an existing output is, for the way it is written: a file is replaced whole
// through a temporary file beside it; a stream (a character device such as
// /dev/null, a fifo, a socket, or a descriptor of the process such as
// /dev/stdout, or a link to any of them) is written into as it is (a descriptor
// the program inherited through itself, at its place); a block device is refused.
enum StreamKind { kNotAStream = 0, kStream = 1, kBlockDevice = 2 };
int StreamKindOf(const std::string& path);

// The file an output written as a whole file replaces: a link's final target
// (each link followed to where it points; the temporary file lies beside the
// target and is renamed over it), else `path` itself. False, with the reason,
// for a loop of links.
bool OutputTarget(const std::string& path, std::string* target, std::string* reason);

// Opens a stream for writing, appending to what it holds. Null, with the reason,
// when it cannot.
std::FILE* OpenStream(const std::string& path, std::string* reason);

// Puts the file `from` in the place of `to` in one step: `to` is either what it
// was or all of `from`, never a mixture. False, with the reason, when it cannot.
bool MoveIntoPlace(const std::string& from, const std::string& to, std::string* reason);

// Removes a file; false when it is not there or cannot be removed.
bool RemoveFile(const std::string& path);

// Whether the two paths, however spelled, name the same file: the same file when
// both exist, else the same place.
bool SameFile(const std::string& a, const std::string& b);

// Whether `path` is an existing directory.
bool IsDirectory(const std::string& path);

// Appends `bytes` to the file `path`, made when missing; false when it cannot.
bool AppendToFile(const std::string& path, const std::string& bytes);

// A key that two paths share when the file system they go to reads them as one
// name: the path itself for a Unix path (byte for byte), without regard to case
// for a Windows one.
std::string SpellingKey(const std::string& path);

// The last part of `path`, the file's own name ("a.b.png" of "dir/a.b.png").
std::string FileName(const std::string& path);

// The name of the file `path` names, without its last extension ("a.b" of
// "dir/a.b.png"; ".png" stays whole).
std::string FileStem(const std::string& path);

// The path of the file `name` in `directory`, as the user wrote the directory.
std::string PathInDirectory(const std::string& directory, const std::string& name);

// Makes the directory `path` and any missing above it; true when it is there.
// False, with the reason, when it cannot (the reason may be empty when something
// else is in the way).
bool MakeDirectories(const std::string& path, std::string* reason);

// Sixteen hexadecimal digits that no other process can predict.
std::string UnpredictableName();

// Paths as the host keeps them, turned into the wide paths that the system's file
// calls take. Under wine on Linux a Unix path is kept as its bytes, the name Linux
// has for the file (valid UTF-8 or not); a Windows path is UTF-8.
#pragma once

#include <string>

// The wide path for `path`.
std::wstring WidePath(const std::string& path);

// Whether `path` is a Unix one: under wine, any path that is not a Windows one.
bool IsUnixPath(const std::string& path);

// Under wine on Linux, the Unix path of the file `path` names (a Unix path as it
// stands, relative or not; a Windows one as wine maps it); empty otherwise.
std::string UnixPath(const std::string& path);

// Under wine on Linux, the Unix name wine maps the Windows path `windowsPath` to
// (the program's own file, say); empty otherwise.
std::string UnixNameOfWindowsPath(const std::wstring& windowsPath);

// The path of the file `name` in the running program's directory: under wine on
// Linux its Unix name, as messages show it; otherwise its Windows one in UTF-8.
std::string BesideProgram(const std::string& name);

// Under wine, the absolute form of the Unix path `path` (a relative one from the
// working directory), without "." and ".."; empty otherwise.
std::string AbsoluteUnixPath(const std::string& path);

// Whether the host's file operations reach `path` through Linux calls: under wine
// on Linux, every Unix path, so that its name means what it means to Linux (case,
// a trailing dot or space, characters Windows refuses, its length).
bool ThroughLinuxCalls(const std::string& path);

// What wine makes of the bytes of a Unix name (or any text in the Unix code page)
// as text: what a command line's bytes become.
std::wstring WideOfUnixBytes(const std::string& bytes);

// UTF-8 from UTF-16 and back.
std::string Utf8(const std::wstring& text);
std::wstring Wide(const std::string& text);

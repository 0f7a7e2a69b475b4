// Paths in UTF-8, as the host keeps them, turned into the wide paths that the
// system's file calls take.
#pragma once

#include <string>

// The wide path for `path`.
std::wstring WidePath(const std::string& path);

// Whether `path` is a Unix one: under wine, any path that is not a Windows one.
bool IsUnixPath(const std::string& path);

// Under wine on Linux, the absolute Unix path of the file `path` names; empty
// otherwise.
std::string UnixPath(const std::string& path);

// Whether `path` is reached only through Linux calls: under wine on Linux, a Unix
// path whose name holds a character wine refuses in every Windows path
// (* ? " < > | \ :).
bool NeedsLinuxCalls(const std::string& path);

// UTF-8 from UTF-16 and back.
std::string Utf8(const std::wstring& text);
std::wstring Wide(const std::string& text);

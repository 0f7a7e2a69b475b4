// A C stream on a Windows file handle, for the host's file operations.
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>

// The stream on `handle` (`flags`: _O_RDONLY or _O_WRONLY; `mode`: "rb" or "wb").
// Null, with the reason, when it cannot be had: the handle is then closed.
std::FILE* StreamOfHandle(HANDLE handle, int flags, const char* mode, std::string* reason);

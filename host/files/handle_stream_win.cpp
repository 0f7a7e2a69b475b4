/*
 * Turns a Windows handle into a C stream by way of a descriptor.
 */
#include "host/files/handle_stream_win.h"

#include <fcntl.h>
#include <io.h>

std::FILE* StreamOfHandle(HANDLE handle, int flags, const char* mode, std::string* reason) {
    const int fd = _open_osfhandle(intptr_t(handle), flags | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        *reason = "Too many open files";
        return nullptr;
    }
    std::FILE* file = _fdopen(fd, mode);
    if (!file) {
        // The descriptor owns the handle by now, so this closes both.
        _close(fd);
        *reason = "Too many open files";
    }
    return file;
}

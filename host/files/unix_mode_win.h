// Under wine on Linux, a file's Unix permission bits. Windows keeps no such bits,
// and wine makes them from a file's security only roughly (a private 600 file
// would come out 750), so the host asks the system for them itself.
#pragma once

#include <cstdint>
#include <string>

// The permission bits of `path` (07777); false when they cannot be had (no wine on
// Linux, or no such file).
bool UnixModeOf(const std::wstring& path, uint32_t* mode);
// The same for a Unix path.
bool UnixModeOfUnixPath(const std::string& path, uint32_t* mode);

// The permission bits a new file of this process gets: 0666 less the umask it was
// started with (wine creates files in its server, under the server's umask).
bool NewFileUnixMode(uint32_t* mode);

// Gives `path` the owner and group of the file `like`, where the system allows
// it; false when that cannot be done.
bool SetUnixOwnerLike(const std::wstring& path, const std::wstring& like);

// Gives `path` the permission bits `mode`; false when that cannot be done.
bool SetUnixMode(const std::wstring& path, uint32_t mode);

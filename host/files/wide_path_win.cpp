#include <windows.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/files/linux_calls_win.h"
#include "host/files/wide_path_win.h"

namespace {

// wine's code page of the Unix file names (its CP_UNIXCP).
constexpr UINT kUnixCodePage = 65010;

typedef WCHAR*(CDECL* DosNameProc)(LPCSTR unixName);
typedef char*(CDECL* UnixNameProc)(LPCWSTR dosName);

struct WineNames {
    DosNameProc toDos = nullptr;
    UnixNameProc toUnix = nullptr;
};

// wine's conversions between Unix and Windows names, when running under wine.
const WineNames& Wine() {
    static const WineNames names = [] {
        WineNames found;
        const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
        if (!kernel) return found;
        found.toDos = reinterpret_cast<DosNameProc>(reinterpret_cast<void*>(GetProcAddress(kernel, "wine_get_dos_file_name")));
        found.toUnix = reinterpret_cast<UnixNameProc>(reinterpret_cast<void*>(GetProcAddress(kernel, "wine_get_unix_file_name")));
        if (!found.toDos || !found.toUnix) found = WineNames();
        return found;
    }();
    return names;
}

// A path a Windows user would write: from a drive ("C:\..." or "C:/...") or a
// network or device path ("\\..."). Anything else under wine is a Unix path, "c:d.png"
// included; the `wavelle` wrapper, whose arguments all come from a Unix shell, says
// so with WAVELLE_UNIX_PATHS=1, and then no path is a Windows one.
bool IsWindowsPath(const std::string& path) {
    static const bool unixPathsOnly = [] {
        const char* only = std::getenv("WAVELLE_UNIX_PATHS");
        return only && std::strcmp(only, "1") == 0;
    }();
    if (unixPathsOnly) return false;
    if (path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':')
        return path[2] == '\\' || path[2] == '/';
    return path.size() >= 2 && path[0] == '\\' && path[1] == '\\';
}

}  // namespace

std::wstring WideOfUnixBytes(const std::string& bytes) {
    if (bytes.empty()) return std::wstring();
    const int length = MultiByteToWideChar(kUnixCodePage, 0, bytes.data(), int(bytes.size()), nullptr, 0);
    if (length <= 0) return std::wstring();
    std::wstring wide(size_t(length), L'\0');
    MultiByteToWideChar(kUnixCodePage, 0, bytes.data(), int(bytes.size()), wide.data(), length);
    return wide;
}

namespace {

// An absolute Unix path without "." and ".." components or doubled slashes.
std::string Normalized(const std::string& path) {
    std::vector<std::string> parts;
    size_t at = 0;
    while (at <= path.size()) {
        size_t end = path.find('/', at);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(at, end - at);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        at = end + 1;
    }
    std::string joined;
    for (const std::string& part : parts) joined += "/" + part;
    return joined.empty() ? "/" : joined;
}

}  // namespace

std::wstring Wide(const std::string& text) {
    if (text.empty()) return std::wstring();
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring wide(size_t(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), wide.data(), length);
    return wide;
}

std::string Utf8(const std::wstring& text) {
    if (text.empty()) return std::string();
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string narrow(size_t(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), narrow.data(), length, nullptr, nullptr);
    return narrow;
}

namespace {

// The Unix working directory. On Linux the kernel's (the shell's, which wine keeps:
// it has no Windows form when its path holds a character Windows refuses, and wine
// then starts the program in its Windows directory); elsewhere wine's Windows one.
std::string UnixWorkingDirectory() {
    if (OnLinuxUnderWine()) {
        char directory[4096];
        const long length = LinuxCall(kLinuxGetcwd, long(directory), long(sizeof directory));
        return length > 1 ? std::string(directory, size_t(length - 1)) : std::string();
    }
    WCHAR directory[MAX_PATH * 4];
    const DWORD length = GetCurrentDirectoryW(DWORD(sizeof directory / sizeof directory[0]), directory);
    if (length == 0 || length >= sizeof directory / sizeof directory[0]) return std::string();
    char* unixDirectory = Wine().toUnix(directory);
    if (!unixDirectory) return std::string();
    const std::string copy(unixDirectory);
    HeapFree(GetProcessHeap(), 0, unixDirectory);
    return copy;
}

// Under wine, the absolute Unix path of `path` when it is not a Windows one, with
// "." and ".." folded; empty otherwise.
std::string UnixPathOfUnixName(const std::string& path) {
    const WineNames& wine = Wine();
    if (!wine.toDos || path.empty() || IsWindowsPath(path)) return std::string();
    const std::string& unixPath = path;  // its bytes
    if (unixPath[0] == '/') return Normalized(unixPath);
    const std::string directory = UnixWorkingDirectory();
    return directory.empty() ? std::string() : Normalized(directory + "/" + unixPath);
}

}  // namespace

// Under wine a path that is not a Windows one is a Unix path, as the shell passed
// it: it names that file whatever its name holds (a name Windows reserves, such as
// con.png). wine turns the Unix path into its Windows form, and the \\?\ prefix
// keeps the system from reading device names into it. (On Linux the host's own
// file operations take such paths to the kernel instead: ThroughLinuxCalls.)
std::wstring WidePath(const std::string& path) {
    const std::wstring wide = Wide(path);
    const std::string unixPath = UnixPathOfUnixName(path);
    if (unixPath.empty()) return wide;
    WCHAR* dosName = Wine().toDos(unixPath.c_str());
    if (!dosName) return wide;
    std::wstring result(dosName);
    HeapFree(GetProcessHeap(), 0, dosName);
    if (result.size() >= 3 && result[1] == L':' && result[2] == L'\\') result = L"\\\\?\\" + result;
    return result;
}

bool IsUnixPath(const std::string& path) { return Wine().toDos && !IsWindowsPath(path); }

std::string UnixPath(const std::string& path) {
    if (path.empty() || !OnLinuxUnderWine()) return std::string();
    // A Unix name goes to the kernel as the shell gave it, byte for byte: a
    // relative one is resolved from the same working directory, and ".." after a
    // link leads where Linux says it does.
    if (IsUnixPath(path)) return path;
    return UnixNameOfWindowsPath(WidePath(path));
}

std::string UnixNameOfWindowsPath(const std::wstring& windowsPath) {
    if (windowsPath.empty() || !OnLinuxUnderWine() || !Wine().toUnix) return std::string();
    char* name = Wine().toUnix(windowsPath.c_str());
    if (!name) return std::string();
    const std::string copy(name);
    HeapFree(GetProcessHeap(), 0, name);
    return copy;
}

std::string AbsoluteUnixPath(const std::string& path) { return UnixPathOfUnixName(path); }

std::string BesideProgram(const std::string& name) {
    std::vector<WCHAR> path(MAX_PATH);
    DWORD length = 0;
    while ((length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()))) >= path.size() &&
           path.size() < 32768)
        path.resize(path.size() * 2);
    const std::wstring wide(path.data(), length < path.size() ? length : 0);
    std::string program = UnixNameOfWindowsPath(wide);
    if (program.empty()) program = Utf8(wide);
    const size_t slash = program.find_last_of("\\/");
    return (slash == std::string::npos ? std::string() : program.substr(0, slash + 1)) + name;
}

bool ThroughLinuxCalls(const std::string& path) { return OnLinuxUnderWine() && IsUnixPath(path) && !path.empty(); }

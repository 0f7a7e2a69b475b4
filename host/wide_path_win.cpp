#include <windows.h>

#include <cctype>
#include <vector>

#include "host/wide_path_win.h"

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

// A path a Windows user would write: a drive ("C:...") or a network or device
// path ("\\...").
bool IsWindowsPath(const std::string& path) {
    if (path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':') return true;
    return path.size() >= 2 && path[0] == '\\' && path[1] == '\\';
}

std::string UnixBytes(const std::wstring& text) {
    if (text.empty()) return std::string();
    const int length = WideCharToMultiByte(kUnixCodePage, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    if (length <= 0) return std::string();
    std::string bytes(size_t(length), '\0');
    WideCharToMultiByte(kUnixCodePage, 0, text.data(), int(text.size()), bytes.data(), length, nullptr, nullptr);
    return bytes;
}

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

// Under wine a path that is not a Windows one is a Unix path, as the shell passed
// it: it names that file whatever its name holds (a name Windows reserves, such as
// con.png, or a character Windows refuses, such as * or \). wine turns the Unix
// path into its Windows form (characters Windows refuses become the private ones
// wine maps back), and the \\?\ prefix keeps the system from reading device names
// into it.
std::wstring WidePath(const std::string& path) {
    const std::wstring wide = Wide(path);
    const WineNames& wine = Wine();
    if (!wine.toDos || path.empty() || IsWindowsPath(path)) return wide;
    std::string unixPath = UnixBytes(wide);
    if (unixPath.empty()) return wide;
    if (unixPath[0] != '/') {
        WCHAR directory[MAX_PATH * 4];
        const DWORD length = GetCurrentDirectoryW(DWORD(sizeof directory / sizeof directory[0]), directory);
        if (length == 0 || length >= sizeof directory / sizeof directory[0]) return wide;
        char* unixDirectory = wine.toUnix(directory);
        if (!unixDirectory) return wide;
        unixPath = std::string(unixDirectory) + "/" + unixPath;
        HeapFree(GetProcessHeap(), 0, unixDirectory);
    }
    WCHAR* dosName = wine.toDos(Normalized(unixPath).c_str());
    if (!dosName) return wide;
    std::wstring result(dosName);
    HeapFree(GetProcessHeap(), 0, dosName);
    if (result.size() >= 3 && result[1] == L':' && result[2] == L'\\') result = L"\\\\?\\" + result;
    return result;
}

// `wavelle info [--module FILE]`: opens a module as a data file, so that none of
// its code runs, reads its property list and prints it decoded.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/cli/info_command.h"
#include "host/session/pipl_reader.h"
#include "resources/resource_ids.h"

namespace {

// Wavelle.dll beside the running program.
bool DefaultModulePath(std::string* path) {
    std::vector<char> buffer(MAX_PATH);
    for (;;) {
        DWORD length = GetModuleFileNameA(nullptr, buffer.data(), DWORD(buffer.size()));
        if (length == 0) return false;
        if (length < buffer.size()) {
            path->assign(buffer.data(), length);
            break;
        }
        if (buffer.size() >= 32768) return false;
        buffer.resize(buffer.size() * 2);
    }
    size_t slash = path->find_last_of("\\/");
    path->resize(slash == std::string::npos ? 0 : slash + 1);
    *path += "Wavelle.dll";
    return true;
}

// Copies the module's property list out of its resources.
bool ReadPiplResource(HMODULE module, std::vector<uint8_t>* bytes, std::string* error) {
    HRSRC resource = FindResourceA(module, MAKEINTRESOURCEA(IDR_PROPERTY_LIST), "PIPL");
    if (!resource) {
        *error = "the module has no property list (resource \"PIPL\" 16250)";
        return false;
    }
    DWORD size = SizeofResource(module, resource);
    HGLOBAL loaded = LoadResource(module, resource);
    const void* data = loaded ? LockResource(loaded) : nullptr;
    if (!data) {
        *error = "the module's property list cannot be loaded";
        return false;
    }
    const uint8_t* begin = static_cast<const uint8_t*>(data);
    bytes->assign(begin, begin + size);
    return true;
}

int Failed(const std::string& path, const std::string& reason) {
    std::fprintf(stderr, "wavelle info: %s: %s\n", path.c_str(), reason.c_str());
    return 1;
}

}  // namespace

int InfoCommand(const char* modulePath) {
    std::string path;
    if (modulePath && *modulePath)
        path = modulePath;
    else if (!DefaultModulePath(&path))
        return Failed("Wavelle.dll", "cannot find the program's own directory");

    HMODULE module = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module)
        return Failed(path,
                      "cannot open the module (error " + std::to_string(GetLastError()) + ")");
    std::vector<uint8_t> bytes;
    std::string error;
    bool read = ReadPiplResource(module, &bytes, &error);
    FreeLibrary(module);
    if (!read) return Failed(path, error);

    std::vector<PiplProperty> properties;
    if (!ParsePipl(bytes.data(), bytes.size(), &properties, &error)) return Failed(path, error);
    std::printf("%s: property list of %lu properties, %lu bytes\n%s", path.c_str(),
                (unsigned long)properties.size(), (unsigned long)bytes.size(),
                DescribePipl(properties).c_str());
    std::fflush(stdout);
    // The listing is shown in full even when the host could not use the module.
    std::string entry;
    if (!PiplEntryPoint(properties, &entry, &error)) return Failed(path, error);
    return 0;
}

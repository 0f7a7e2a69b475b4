// `wavelle info [--module FILE]`: opens a module as a data file, so that none of
// its code runs, reads its property list and prints it decoded.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/cli/info_command.h"
#include "host/files/wide_path_win.h"
#include "host/session/pipl_reader.h"
#include "resources/resource_ids.h"

namespace {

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
    const std::string path = modulePath && *modulePath ? std::string(modulePath) : BesideProgram("Wavelle.dll");
    // A Unix path is the file Linux names, a relative one from Linux's working directory.
    HMODULE module = LoadLibraryExW(WidePath(path).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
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

#include <windows.h>

#include <string>
#include <vector>

#include "host/validate/module_variant_win.h"
#include "host/files/wide_path_win.h"
#include "host/session/module_win.h"

namespace {

// A string table's resource holds the strings 16 x (name - 1) to 16 x name - 1,
// each as its length in UTF-16 units followed by that many units.
constexpr uint16_t kStringsPerBlock = 16;
const LPCSTR kStringTable = MAKEINTRESOURCEA(6);  // RT_STRING

LPCSTR BlockName(uint16_t id) { return MAKEINTRESOURCEA(id / kStringsPerBlock + 1); }

BOOL CALLBACK FirstLanguage(HMODULE, LPCSTR, LPCSTR, WORD found, LONG_PTR out) {
    *reinterpret_cast<WORD*>(out) = found;
    return FALSE;  // the first is enough
}

struct ModuleCopy {
    LoadedModule module;
    std::string path;
};
std::vector<ModuleCopy> copies;

// The block of `id` with that string's length set to 0; false when the module
// has no such block or it is damaged.
bool BlockWithoutString(HMODULE module, uint16_t id, WORD* language, std::vector<WORD>* block) {
    HRSRC resource = FindResourceA(module, BlockName(id), kStringTable);
    HGLOBAL loaded = resource ? LoadResource(module, resource) : nullptr;
    const WORD* units = loaded ? static_cast<const WORD*>(LockResource(loaded)) : nullptr;
    if (!units) return false;
    const size_t count = SizeofResource(module, resource) / sizeof(WORD);
    size_t at = 0;
    for (uint16_t k = 0; k < kStringsPerBlock; ++k) {
        if (at >= count || count - at - 1 < units[at]) return false;
        const size_t next = at + 1 + units[at];
        if (k == id % kStringsPerBlock) block->push_back(0);
        else block->insert(block->end(), units + at, units + next);
        at = next;
    }
    // The language the block was found in: the update replaces that one.
    *language = MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL);
    EnumResourceLanguagesA(module, kStringTable, BlockName(id), FirstLanguage, reinterpret_cast<LONG_PTR>(language));
    return true;
}

bool WriteCopy(const std::string& from, const std::string& to, WORD language, uint16_t id,
               std::vector<WORD>& block) {
    if (!CopyFileA(from.c_str(), to.c_str(), FALSE)) return false;
    HANDLE update = BeginUpdateResourceA(to.c_str(), FALSE);
    const bool updated =
        update && UpdateResourceA(update, kStringTable, BlockName(id), language, block.data(),
                                  DWORD(block.size() * sizeof(WORD)));
    if (update && EndUpdateResourceA(update, !updated) && updated) return true;
    DeleteFileA(to.c_str());
    return false;
}

}  // namespace

EntryPoint LoadModuleWithoutString(EntryPoint entry, uint16_t id) {
    const HMODULE module = static_cast<HMODULE>(ModuleOfEntry(entry));
    char path[MAX_PATH], directory[MAX_PATH];
    const DWORD length = module ? GetModuleFileNameA(module, path, MAX_PATH) : 0;
    const DWORD directoryLength = GetTempPathA(MAX_PATH, directory);
    if (length == 0 || length >= MAX_PATH || directoryLength == 0 || directoryLength >= MAX_PATH) return nullptr;
    WORD language = 0;
    std::vector<WORD> block;
    if (!BlockWithoutString(module, id, &language, &block)) return nullptr;
    ModuleCopy copy;
    copy.path = std::string(directory) + "wavelle-without-string-" + std::to_string(id) + "-" +
                std::to_string(GetCurrentProcessId()) + ".dll";
    if (!WriteCopy(path, copy.path, language, id, block)) return nullptr;
    // Module paths are the user's, Unix ones under wine on Linux: the copy's name there.
    const std::string unixName = UnixNameOfWindowsPath(Wide(copy.path));
    std::string error;
    if (!LoadFilterModule(unixName.empty() ? copy.path : unixName, &copy.module, &error)) {
        DeleteFileA(copy.path.c_str());
        return nullptr;
    }
    copies.push_back(copy);
    return copy.module.entry;
}

void UnloadModuleCopy(EntryPoint entry) {
    for (auto it = copies.begin(); it != copies.end(); ++it) {
        if (it->module.entry != entry) continue;
        UnloadFilterModule(&it->module);
        DeleteFileA(it->path.c_str());
        copies.erase(it);
        return;
    }
}

/*
 * Loads a filter module into the process and finds the function to call in it. LoadFilterModule
 * makes a full Windows path, loads the library, reads the entry point's name from the property
 * list in its resources and looks that name up among the exports. A failure after loading frees
 * the library again, and the caller's LoadedModule is filled only on success. Once
 * UnloadFilterModule has run, the entry point must not be called.
 */
#include <windows.h>

#include <vector>

#include "host/files/wide_path_win.h"
#include "host/session/module_win.h"
#include "host/session/pipl_reader.h"
#include "resources/resource_ids.h"

namespace {

std::string LoadFailure(const std::string& path, DWORD code) {
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return "cannot load the module " + path + ": no such file";
    case ERROR_BAD_EXE_FORMAT: return path + " is not a 32-bit Windows library";
    // LoadFilterModule has already seen that the file itself exists, so this code points to a
    // library it imports.
    case ERROR_MOD_NOT_FOUND: return "cannot load the module " + path + ": a library it needs is missing";
    case ERROR_DLL_INIT_FAILED: return "the module " + path + " failed to start";
    default: return "cannot load the module " + path + " (error " + std::to_string(code) + ")";
    }
}

// The entry point's name from the module's property list; false with a reason when
// the list is damaged or not a filter's. *found tells whether a list exists.
bool EntryNameFromPipl(HMODULE library, bool* found, std::string* name, std::string* error) {
    HRSRC resource = FindResourceA(library, MAKEINTRESOURCEA(IDR_PROPERTY_LIST), "PIPL");
    *found = resource != nullptr;
    // *error is left alone here; the caller sees *found false and uses its own text.
    if (!resource) return false;
    HGLOBAL loaded = LoadResource(library, resource);
    // The bytes belong to the loaded library and stay valid only while it is loaded; ParsePipl
    // copies what it keeps.
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    const DWORD size = SizeofResource(library, resource);
    if (!bytes) {
        *error = "its property list cannot be read";
        return false;
    }
    std::vector<PiplProperty> properties;
    return ParsePipl(static_cast<const uint8_t*>(bytes), size, &properties, error) &&
           PiplEntryPoint(properties, name, error);
}

}  // namespace

bool LoadFilterModule(const std::string& path, LoadedModule* module, std::string* error) {
    // A Unix path names the file Linux says it does, a relative one from the
    // working directory Linux has (wine's own may differ): wine's Windows form of it.
    std::wstring wide = WidePath(path);
    // rfind from position 0 can match only at the start, so this is a prefix test: \\?\Z:\a.dll
    // becomes Z:\a.dll.
    if (wide.rfind(L"\\\\?\\", 0) == 0) wide.erase(0, 4);
    WCHAR full[MAX_PATH];
    const DWORD length = GetFullPathNameW(wide.c_str(), MAX_PATH, full, nullptr);
    // When the buffer is too small the call returns the size it needs, so one comparison catches
    // that as well as failure.
    if (length == 0 || length >= MAX_PATH) {
        *error = "cannot load the module " + path + ": the path is too long";
        return false;
    }
    const DWORD attributes = GetFileAttributesW(full);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        *error = "cannot load the module " + path + ": no such file";
        return false;
    }
    // The module's own directory is searched for the libraries it imports.
    HMODULE library = LoadLibraryExW(full, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!library) {
        *error = LoadFailure(path, GetLastError());
        return false;
    }

    bool hasList = false;
    std::string name, reason;
    if (!EntryNameFromPipl(library, &hasList, &name, &reason)) {
        *error = path + " is not a filter module: " +
                 (hasList ? reason : std::string("it has no property list"));
        // From the successful load onwards, each failing return must free the library first.
        FreeLibrary(library);
        return false;
    }
    FARPROC entry = GetProcAddress(library, name.c_str());
    if (!entry) {
        *error = path + " names the entry point " + name + " but does not export it";
        FreeLibrary(library);
        return false;
    }
    module->library = library;
    module->entry = reinterpret_cast<EntryPoint>(reinterpret_cast<void*>(entry));
    return true;
}

void UnloadFilterModule(LoadedModule* module) {
    // The reset that follows clears both pointers, so a second call does nothing.
    if (module->library) FreeLibrary(static_cast<HMODULE>(module->library));
    *module = LoadedModule();
}

void* ModuleOfEntry(EntryPoint entry) {
    HMODULE module = nullptr;
    // The reference count is left unchanged, so the caller must not free the handle; a failed
    // lookup leaves it null.
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(entry), &module);
    return module;
}

std::string DefaultModulePath() { return BesideProgram("Wavelle.dll"); }

// Loading a filter module: the library, then its entry point as its property list
// names it.
#pragma once

#include <string>

#include "host/session/session.h"

struct LoadedModule {
    void* library = nullptr;
    EntryPoint entry = nullptr;
};

// Loads the module at `path` and finds its entry point. False, with a one-line
// reason, when the file is missing, is not a 32-bit library, or is not a filter
// module (no entry point, a property list of another kind).
bool LoadFilterModule(const std::string& path, LoadedModule* module, std::string* error);
void UnloadFilterModule(LoadedModule* module);
// The loaded library that holds `entry` (its module handle), or null.
void* ModuleOfEntry(EntryPoint entry);

// Wavelle.dll in the directory of the running program.
std::string DefaultModulePath();

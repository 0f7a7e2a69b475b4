// Copies of a loaded filter module with one string taken out of its string table,
// for the validator's scenarios of a module whose texts cannot load. A copy is
// written to the temporary directory, loaded beside the module, and deleted when
// it is unloaded.
#pragma once

#include <cstdint>

#include "host/session/session.h"

// Loads a copy of the module that holds `entry`, with string `id` empty (so that
// loading it fails); its entry point, or null when no copy could be made.
EntryPoint LoadModuleWithoutString(EntryPoint entry, uint16_t id);
// Unloads a copy made by LoadModuleWithoutString and deletes its file.
void UnloadModuleCopy(EntryPoint copy);

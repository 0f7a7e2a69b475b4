// PLUGIN.dll stays mapped once its helper threads run: a host that frees the module
// (and so this library) would otherwise leave them spinning or waking in unmapped code.
#include <windows.h>

#include "support/workers.h"

void KeepLibraryLoaded() {
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCWSTR>(&KeepLibraryLoaded), &self);
}

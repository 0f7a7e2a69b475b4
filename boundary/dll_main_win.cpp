// The module's load-time entry and the system's version word (Windows only).
#include <windows.h>

#include "boundary/entry.h"

void CheckWindowsVersion() { SetVersionFlags(GetVersion()); }

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) moduleInstance = instance;
    CheckWindowsVersion();
    return TRUE;
}

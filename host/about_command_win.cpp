// `wavelle about` and the test for a display to show windows on.
#include <windows.h>

#include "host/about_command.h"
#include "host/module_win.h"
#include "host/complain.h"
#include "host/exit_codes.h"
#include "host/session.h"

bool WindowsCanShow(std::string* reason) {
    // Only wine has an X display to lack; its user32 would fail the first window
    // and leave the shared desktop process of the prefix without a display.
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    const bool underWine = ntdll && GetProcAddress(ntdll, "wine_get_version");
    char display[2];  // an empty DISPLAY counts as none
    if (!underWine || GetEnvironmentVariableA("DISPLAY", display, sizeof display) > 0) return true;
    *reason = "no display to show windows on: set DISPLAY to an X display (Xvfb will do)";
    return false;
}

bool LoadModuleForCommand(const std::string& path, bool showsWindows, LoadedModule* module) {
    std::string error;
    if ((showsWindows && !WindowsCanShow(&error)) || !LoadFilterModule(path, module, &error)) {
        Complain(error);
        return false;
    }
    return true;
}

int AboutCommand(const std::string& modulePath) {
    LoadedModule module;
    if (!LoadModuleForCommand(modulePath, true, &module)) return kExitUsage;
    int status = kExitDone;
    {
        FilterSession session(module.entry, HostImage{}, SessionOptions{});
        const int16_t result = session.About();
        if (result != 0) {
            Complain("the About box failed (result " + std::to_string(result) + ")");
            status = kExitFilter;
        }
    }
    UnloadFilterModule(&module);
    return status;
}

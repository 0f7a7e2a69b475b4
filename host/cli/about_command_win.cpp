// `wavelle about` and the test for a display to show windows on.
#include <windows.h>

#include <algorithm>
#include <string>

#include "host/cli/about_command.h"
#include "host/files/linux_calls_win.h"
#include "host/session/module_win.h"
#include "host/cli/complain.h"
#include "host/cli/exit_codes.h"
#include "host/session/session.h"

namespace {

// Whether DISPLAY names a display that can be there: HOST:N or :N with an
// optional .SCREEN; a local one (no host, or "unix") has its server's socket.
bool DisplayReachable(const std::string& display, std::string* reason) {
    const size_t colon = display.rfind(':');
    std::string number = colon == std::string::npos ? std::string() : display.substr(colon + 1);
    const size_t dot = number.find('.');
    if (dot != std::string::npos) number.resize(dot);
    if (number.empty() || number.size() > 6 || number.find_first_not_of("0123456789") != std::string::npos) {
        *reason = "it is not a display's name (:N or HOST:N)";
        return false;
    }
    const std::string host = display.substr(0, colon);
    if (!OnLinuxUnderWine() || !(host.empty() || host == "unix")) return true;
    LinuxFileStatus status;
    const std::string socket = "/tmp/.X11-unix/X" + number;
    if (LinuxStatus(kLinuxStat64, socket, &status) == 0) return true;
    *reason = "no X server runs there (" + socket + " is missing)";
    return false;
}

}  // namespace

bool WindowsCanShow(std::string* reason) {
    // Only wine has an X display to lack; its user32 would fail the first window
    // and leave the shared desktop process of the prefix without a display.
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    const bool underWine = ntdll && GetProcAddress(ntdll, "wine_get_version");
    char display[256];  // an empty DISPLAY counts as none
    const DWORD length = underWine ? GetEnvironmentVariableA("DISPLAY", display, sizeof display) : 0;
    if (!underWine) return true;
    if (length == 0) {
        *reason = "no display to show windows on: set DISPLAY to an X display (Xvfb will do)";
        return false;
    }
    if (length >= sizeof display || !DisplayReachable(display, reason)) {
        if (length >= sizeof display) *reason = "it is not a display's name";
        *reason = "cannot show windows on DISPLAY=" + std::string(display, std::min<DWORD>(length, 64)) + ": " + *reason;
        return false;
    }
    return true;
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

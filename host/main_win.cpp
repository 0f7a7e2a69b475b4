// The reference host program: `wavelle run ...` and `wavelle info ...`.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/console_win.h"
#include "host/display_win.h"
#include "host/info_command.h"
#include "host/module_win.h"
#include "host/options.h"
#include "host/run_command.h"

int main(int argc, char** argv) {
    // No system message boxes: a bad module or a missing disk is a message on stderr.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);

    CliOptions options;
    std::string error;
    if (!ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), &options, &error)) {
        std::fprintf(stderr, "wavelle: %s\n", error.c_str());
        return kExitUsage;
    }
    const std::string modulePath = options.module.empty() ? DefaultModulePath() : options.module;
    switch (options.command) {
    case Command::Help: std::fputs(kUsage, stdout); return kExitDone;
    case Command::Info: return InfoCommand(modulePath.c_str());
    case Command::Run: break;
    }

    LoadedModule module;
    if (!LoadFilterModule(modulePath, &module, &error)) {
        std::fprintf(stderr, "wavelle: %s\n", error.c_str());
        return kExitUsage;
    }
    InstallStopOnCtrlC();
    Platform platform;
    platform.entry = module.entry;
    platform.displayProc = DrawPixelMap;
    platform.defaultMemoryLimit = PhysicalMemoryLimit();
    platform.progress = ShowConsoleProgress;
    platform.progressEnd = EndConsoleProgress;
    const int status = RunCommand(options, platform);
    UnloadFilterModule(&module);
    return status;
}

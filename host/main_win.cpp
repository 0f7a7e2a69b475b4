// The reference host program: `wavelle run ...`, `wavelle info ...`, `wavelle about`,
// `wavelle validate ...` and `wavelle bench ...`.
#include <windows.h>

#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/about_command.h"
#include "host/argument_file.h"
#include "host/bench/command.h"
#include "host/bench/preview_win.h"
#include "host/complain.h"
#include "host/exit_codes.h"
#include "host/console_win.h"
#include "host/display_win.h"
#include "host/info_command.h"
#include "host/module_win.h"
#include "host/options.h"
#include "host/process_memory_win.h"
#include "host/run_command.h"
#include "host/trace_marks_win.h"
#include "host/validate_command.h"
#include "host/wide_path_win.h"

namespace {

// From the process's creation (as the system recorded it) to now; -1 when unknown.
double SecondsSinceProcessStart() {
    FILETIME creation, exited, kernel, user, now;
    if (!GetProcessTimes(GetCurrentProcess(), &creation, &exited, &kernel, &user)) return -1;
    GetSystemTimePreciseAsFileTime(&now);
    const auto ticks = [](const FILETIME& t) { return int64_t(t.dwHighDateTime) << 32 | t.dwLowDateTime; };
    const int64_t elapsed = ticks(now) - ticks(creation);  // 100-nanosecond units
    return elapsed < 0 ? -1 : double(elapsed) / 1e7;
}

}  // namespace

namespace {

// The arguments as the user gave them, in UTF-8: the narrow argv holds only the
// characters of the system's code page.
std::vector<std::string> CommandLineArguments() {
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    for (int i = 1; wide && i < count; ++i) arguments.push_back(Utf8(wide[i]));
    if (wide) LocalFree(wide);
    return arguments;
}

// The arguments, from the command line or, with "--arguments-from FILE" alone,
// from FILE: a list of any length, beyond the 32767 characters a Windows command
// line holds, in the bytes of Unix names (the `wavelle` wrapper hands every
// command over so). False, with a message, when the file cannot be read.
bool Arguments(std::vector<std::string>* arguments, std::string* error) {
    *arguments = CommandLineArguments();
    if (arguments->empty() || (*arguments)[0] != kArgumentsFromOption) return true;
    if (arguments->size() != 2) {
        *error = std::string(kArgumentsFromOption) + " FILE takes the place of every other argument";
        return false;
    }
    const std::string path = (*arguments)[1];
    std::string bytes;
    if (!ReadArgumentFile(path, &bytes, error)) return false;
    *arguments = SplitArgumentList(bytes);
    for (std::string& argument : *arguments) argument = Utf8OfUnixBytes(argument);
    return true;
}

}  // namespace

// Ctrl+C is taken as a stop request from the process's first moments: the system's
// own handler would end the program with status 0 before main is reached. A TLS
// callback runs while the program is being loaded, before any Ctrl+C can be
// handled.
namespace {
void NTAPI OnProcessLoad(PVOID, DWORD reason, PVOID) {
    if (reason == DLL_PROCESS_ATTACH) InstallStopOnCtrlC();
}
}  // namespace
extern "C" __attribute__((section(".CRT$XLB"), used)) const PIMAGE_TLS_CALLBACK wavelleStopOnLoad = OnProcessLoad;

int main() {
    // No system message boxes: a bad module or a missing disk is a message on stderr.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    // A test that traces the program's calls may wait on marks (trace_marks_win.h).
    TraceMarksOnThisThread();
    // Messages end in a line feed alone, as on the terminal they go to.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    CliOptions options;
    std::string error;
    std::vector<std::string> arguments;
    if (!Arguments(&arguments, &error) || !ParseCommandLine(arguments, &options, &error)) {
        Complain(error);
        return kExitUsage;
    }
    const std::string modulePath = options.module.empty() ? DefaultModulePath() : options.module;
    switch (options.command) {
    case Command::Help: std::fputs(kUsage, stdout); return kExitDone;
    case Command::Info: return InfoCommand(modulePath.c_str());
    case Command::About: return AboutCommand(modulePath);
    case Command::Validate: return ValidateCommand(options, modulePath);
    case Command::Run:
    case Command::Bench: break;
    }

    LoadedModule module;
    if (!LoadModuleForCommand(modulePath, options.dialog, &module)) return kExitUsage;
    Platform platform;
    platform.entry = module.entry;
    platform.displayProc = DrawPixelMap;
    platform.defaultMemoryLimit = PhysicalMemoryLimit();
    platform.progress = ShowConsoleProgress;
    platform.progressEnd = EndConsoleProgress;
    platform.startupSeconds = SecondsSinceProcessStart();
    int status = kExitDone;
    if (options.command == Command::Bench && options.benchPreview) {
        status = PreviewBenchCommand(options, module.entry);
    } else if (options.command == Command::Bench) {
        BenchPlatform bench;
        bench.entry = module.entry;
        bench.peakMemory = PeakProcessMemory;
        status = BenchCommand(options, bench);
    } else {
        status = RunCommand(options, platform);
        // The memory a run took: the decoded input, the host's image and its output
        // are each an image's size; the rest is the program and the filter.
        if (options.timing && PeakProcessMemory() > 0)
            std::fprintf(stderr, "wavelle: peak memory %.1f MiB\n", double(PeakProcessMemory()) / 1048576);
    }
    UnloadFilterModule(&module);
    return status;
}

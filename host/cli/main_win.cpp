// The reference host program: `wavelle run ...`, `wavelle info ...`, `wavelle about`,
// `wavelle validate ...` and `wavelle bench ...`.
#include <windows.h>

#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/cli/about_command.h"
#include "host/cli/argument_file.h"
#include "host/bench/command.h"
#include "host/bench/preview_win.h"
#include "host/cli/complain.h"
#include "host/cli/exit_codes.h"
#include "host/cli/console_win.h"
#include "host/session/display_win.h"
#include "host/cli/info_command.h"
#include "host/cli/linux_signals_win.h"
#include "host/files/linux_calls_win.h"
#include "host/files/linux_files_win.h"
#include "host/session/module_win.h"
#include "host/cli/options.h"
#include "host/cli/process_memory_win.h"
#include "host/cli/run_command.h"
#include "host/files/small_file.h"
#include "host/cli/trace_marks_win.h"
#include "host/validate/command.h"
#include "host/files/wide_path_win.h"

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

// The bytes of the arguments Linux gave the program, when wine's own command line
// is known to hold them: under wine a command line is text, and a name that is
// not valid in the Unix code page would reach the program as another.
std::vector<std::string> LinuxArguments(const std::vector<std::wstring>& wide) {
    std::string bytes, error;
    bool tooLarge = false;
    if (!OnLinuxUnderWine() || !ReadSmallFile("/proc/self/cmdline", kLargestArgumentFile, &bytes, &tooLarge, &error))
        return {};
    std::vector<std::string> given = SplitArgumentList(bytes);
    // The program's own name first; then each argument, which must be the one
    // wine made the command line's from.
    if (given.size() != wide.size() + 1) return {};
    given.erase(given.begin());
    for (size_t i = 0; i < wide.size(); ++i)
        if (WideOfUnixBytes(given[i]) != wide[i]) return {};
    return given;
}

// The arguments as the user gave them: under wine on Linux their bytes, as the
// names of Unix files are; otherwise in UTF-8.
std::vector<std::string> CommandLineArguments() {
    int count = 0;
    LPWSTR* list = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::wstring> wide;
    for (int i = 1; list && i < count; ++i) wide.push_back(list[i]);
    if (list) LocalFree(list);
    std::vector<std::string> arguments = LinuxArguments(wide);
    if (arguments.empty())
        for (const std::wstring& argument : wide) arguments.push_back(Utf8(argument));
    return arguments;
}

// Enters the working directory the arguments name (the `wavelle` wrapper's, for
// the caller's directory): through Linux under wine on Linux, where relative Unix
// paths are read from the Linux one.
bool EnterWorkingDirectory(const std::string& directory, std::string* reason) {
    if (OnLinuxUnderWine() && IsUnixPath(directory)) return LinuxEnterDirectory(directory, reason);
    if (SetCurrentDirectoryW(WidePath(directory).c_str())) return true;
    *reason = "system error " + std::to_string(GetLastError());
    return false;
}

// The arguments, from the command line or from argument files (argument_file.h):
// a list of any length, beyond the 32767 characters a Windows command line
// holds, in the bytes of Unix names (the `wavelle` wrapper hands every command
// over so). False, with a message, when a file cannot be read.
bool Arguments(std::vector<std::string>* arguments, std::string* error) {
    *arguments = CommandLineArguments();
    return ExpandArguments(arguments, EnterWorkingDirectory, error);
}

}  // namespace

// Ctrl+C is taken as a stop request from the process's first moments: the system's
// own handler would end the program with status 0 before main is reached. A TLS
// callback runs while the program is being loaded, before any Ctrl+C can be
// handled.
namespace {
void NTAPI OnProcessLoad(PVOID, DWORD reason, PVOID) {
    if (reason == DLL_PROCESS_ATTACH) InstallStopRequests();
}
}  // namespace
extern "C" __attribute__((section(".CRT$XLB"), used)) const PIMAGE_TLS_CALLBACK wavelleStopOnLoad = OnProcessLoad;

namespace {

// A command's status once what it printed has reached the standard output: a
// write error there (a full disk, a closed pipe) is the command's failure.
int EndWithStandardOutput(int status) {
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return status;
    Complain("cannot write the standard output: write error (disk full or closed?)");
    return status == kExitDone ? kExitUsage : status;
}

}  // namespace

namespace {

int ProgramMain() {
    // No system message boxes: a bad module or a missing disk is a message on stderr.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    // A test that traces the program's calls may wait on marks (trace_marks_win.h).
    TraceMarksOnThisThread();
    // Messages end in a line feed alone, as on the terminal they go to.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    TakeStopNotedBeforeStart();
    CliOptions options;
    std::string error;
    std::vector<std::string> arguments;
    if (!Arguments(&arguments, &error) || !ParseCommandLine(arguments, &options, &error)) {
        Complain(error);
        return kExitUsage;
    }
    const std::string modulePath = options.module.empty() ? DefaultModulePath() : options.module;
    switch (options.command) {
    case Command::Help: std::fputs(UsageText().c_str(), stdout); return EndWithStandardOutput(kExitDone);
    case Command::Info: return EndWithStandardOutput(InfoCommand(modulePath.c_str()));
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
        // Times the user asked for and did not get fail the command (there is no
        // way left to say so).
        if (options.timing && (std::fflush(stderr) != 0 || std::ferror(stderr)) && status == kExitDone)
            status = kExitUsage;
    }
    UnloadFilterModule(&module);
    return EndWithStandardOutput(status);
}

}  // namespace

int main() {
    const int status = ProgramMain();
    // The status is the outputs' truth from here on: no stop changes it.
    IgnoreLinuxStopSignals();
    MarkProgramFinished();
    return status;
}

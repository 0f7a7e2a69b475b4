// The validator's processes: the parent starts this program once per scenario,
// with --scenario NAME, reads what the child prints, and ends a child that
// outlives its time bound. A child loads the module, runs its scenario and exits
// 0 (passed) or kChildFailed; an exception nothing handled ends it with
// kChildCrashed after one line naming it.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/cli/about_command.h"
#include "host/cli/complain.h"
#include "host/session/display_win.h"
#include "host/cli/exit_codes.h"
#include "host/validate/module_variant_win.h"
#include "host/session/module_win.h"
#include "host/validate/command.h"
#include "host/validate/scenarios.h"
#include "host/files/wide_path_win.h"

namespace {

// Away from the runtime's own codes (3 after abort()).
constexpr int kChildFailed = 10;   // the scenario ran and found failures
constexpr int kChildCrashed = 11;  // the module raised an exception nothing handled
constexpr size_t kMostOutput = 64 * 1024;  // of a child's output kept for its report

// --- The child -------------------------------------------------------------------

// Straight to the handle, not through stdio: the crash may have come with its lock held.
LONG WINAPI ReportCrash(EXCEPTION_POINTERS* info) {
    const EXCEPTION_RECORD* record = info->ExceptionRecord;
    char line[96];
    const int length = std::snprintf(line, sizeof line, "crashed: exception 0x%08lX at %p\n",
                                     static_cast<unsigned long>(record->ExceptionCode),
                                     record->ExceptionAddress);
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line, DWORD(length), &written, nullptr);
    TerminateProcess(GetCurrentProcess(), kChildCrashed);
    return EXCEPTION_EXECUTE_HANDLER;
}

// A dialog would wait for a user who is not there: every dialog of this process
// is cancelled once it has shown and done what it does at first (its paints, the
// preview's first render among them). A timer set as the dialog is created says
// when: the system hands a timer over only once nothing else waits in the queue.
// A scenario may hold the cancels for a while (never for more than kLongestHold):
// the timer then comes back until the hold ends.
constexpr DWORD kLongestHold = 20000;  // ms
constexpr UINT kHeldRetry = 50;        // ms
HHOOK dialogWatch = nullptr;
std::vector<HWND> dialogsToCancel;
bool cancelsHeld = false;
DWORD holdStart = 0;

bool IsDialogOfThisThread(HWND window) {
    char className[16] = {};
    return GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId() &&
           GetClassNameA(window, className, sizeof className) && std::strcmp(className, "#32770") == 0;
}

bool CancelsHeld() { return cancelsHeld && GetTickCount() - holdStart < kLongestHold; }

void CALLBACK CancelShownDialogs(HWND, UINT, UINT_PTR timer, DWORD) {
    KillTimer(nullptr, timer);
    if (CancelsHeld()) {
        SetTimer(nullptr, 0, kHeldRetry, CancelShownDialogs);
        return;
    }
    std::vector<HWND> later;
    for (HWND dialog : dialogsToCancel) {
        if (!IsWindow(dialog)) continue;
        if (!IsWindowVisible(dialog)) {
            later.push_back(dialog);
            continue;
        }
        PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
        PostMessageA(dialog, WM_CLOSE, 0, 0);
    }
    dialogsToCancel = later;
    if (!dialogsToCancel.empty()) SetTimer(nullptr, 0, USER_TIMER_MINIMUM, CancelShownDialogs);
}

LRESULT CALLBACK WatchDialogs(int code, WPARAM wparam, LPARAM lparam) {
    const HWND window = reinterpret_cast<HWND>(wparam);
    if (code == HCBT_CREATEWND && IsDialogOfThisThread(window)) {
        dialogsToCancel.push_back(window);
        SetTimer(nullptr, 0, USER_TIMER_MINIMUM, CancelShownDialogs);
    }
    return CallNextHookEx(dialogWatch, code, wparam, lparam);
}

// Called on the thread that runs the dialogs, from inside the host's services.
void HoldDialogCancels(bool hold) {
    holdStart = GetTickCount();
    cancelsHeld = hold;
}

void PressDialogButton(int id) {
    for (HWND dialog : dialogsToCancel)
        if (IsWindow(dialog))
            if (HWND button = GetDlgItem(dialog, id))
                PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
}

HINSTANCE ModuleOf(EntryPoint entry) { return static_cast<HINSTANCE>(ModuleOfEntry(entry)); }

bool OccupyClass(EntryPoint entry, const char* className) {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = ModuleOf(entry);
    windowClass.lpszClassName = className;
    return windowClass.hInstance && RegisterClassA(&windowClass) != 0;
}

void ReleaseClass(EntryPoint entry, const char* className) { UnregisterClassA(className, ModuleOf(entry)); }

HHOOK dialogRefusal = nullptr;

LRESULT CALLBACK RefuseDialogWindows(int code, WPARAM wparam, LPARAM lparam) {
    char className[16] = {};
    if (code == HCBT_CREATEWND && GetClassNameA(reinterpret_cast<HWND>(wparam), className, sizeof className) &&
        std::strcmp(className, "#32770") == 0)
        return 1;  // the window is not created
    return CallNextHookEx(dialogRefusal, code, wparam, lparam);
}

bool RefuseDialogs() {
    dialogRefusal = SetWindowsHookExA(WH_CBT, RefuseDialogWindows, nullptr, GetCurrentThreadId());
    return dialogRefusal != nullptr;
}

void AllowDialogs() {
    if (dialogRefusal) UnhookWindowsHookEx(dialogRefusal);
    dialogRefusal = nullptr;
}

int RunChild(const std::string& modulePath, const std::string& name) {
    SetUnhandledExceptionFilter(ReportCrash);
    const Scenario* scenario = FindScenario(name);
    if (!scenario) {
        std::printf("no scenario is named %s\n", name.c_str());
        return kExitUsage;
    }
    // Without a display nothing here may touch a window: wine's first window
    // call would give the prefix's shared desktop no display for as long as its
    // server runs, and every later program of the prefix would have no windows.
    std::string noWindows;
    const bool windows = WindowsCanShow(&noWindows);
    if (scenario->showsWindows && !windows) {
        std::printf("%s\n", noWindows.c_str());
        return kExitUsage;
    }
    LoadedModule module;
    std::string error;
    if (!LoadFilterModule(modulePath, &module, &error)) {
        std::printf("%s\n", error.c_str());
        return kExitUsage;
    }
    if (windows) dialogWatch = SetWindowsHookExA(WH_CBT, WatchDialogs, nullptr, GetCurrentThreadId());
    ValidationPlatform platform;
    platform.windows.occupyClass = OccupyClass;
    platform.windows.releaseClass = ReleaseClass;
    platform.windows.refuseDialogs = RefuseDialogs;
    platform.windows.allowDialogs = AllowDialogs;
    platform.windows.pressDialogButton = PressDialogButton;
    platform.windows.holdDialogCancels = HoldDialogCancels;
    platform.variants.loadWithoutString = LoadModuleWithoutString;
    platform.variants.unload = UnloadModuleCopy;
    platform.previewDisplay = DrawPixelMap;
    const ScenarioReport report = RunScenario(*scenario, module.entry, platform);
    for (const std::string& failure : report.failures) std::printf("%s\n", failure.c_str());
    // Here every hook is set: a scenario that cannot run is a failure of the validator.
    if (!report.notRun.empty()) std::printf("could not run: %s\n", report.notRun.c_str());
    std::fflush(stdout);
    // The module stays loaded: a module that misbehaved may not survive its unloading.
    return report.Passed() ? kExitDone : kChildFailed;
}

// --- The parent --------------------------------------------------------------------

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string FullPath(const std::string& path) {
    char full[MAX_PATH];
    const DWORD length = GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
    return length > 0 && length < MAX_PATH ? std::string(full, length) : path;
}

std::string ProgramPath() {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    return std::string(path, length < MAX_PATH ? length : 0);
}

struct Child {
    const Scenario* scenario = nullptr;
    PROCESS_INFORMATION process{};
    HANDLE output = nullptr;  // the read end of its stdout and stderr
    DWORD startTicks = 0;
    std::string text;
};

// Starts the child of one scenario. False, with the reason, when it cannot.
bool StartChild(const std::string& program, const std::string& modulePath, const Scenario& scenario,
                Child* child, std::string* error) {
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherited, 1 << 16)) {
        *error = "cannot create a pipe (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    HANDLE nothing = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                                 OPEN_EXISTING, 0, nullptr);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nothing;
    startup.hStdOutput = startup.hStdError = writeEnd;
    std::string command = Quoted(program) + " validate --module " + Quoted(modulePath) +
                          " --scenario " + Quoted(scenario.name);
    const BOOL started = CreateProcessA(program.c_str(), command.data(), nullptr, nullptr, TRUE,
                                        CREATE_NO_WINDOW, nullptr, nullptr, &startup, &child->process);
    const DWORD failure = GetLastError();
    CloseHandle(writeEnd);
    if (nothing != INVALID_HANDLE_VALUE) CloseHandle(nothing);
    if (!started) {
        CloseHandle(readEnd);
        *error = "cannot start its process (error " + std::to_string(failure) + ")";
        return false;
    }
    child->scenario = &scenario;
    child->output = readEnd;
    child->startTicks = GetTickCount();
    return true;
}

// Takes what the child has written so far, so that it never waits on a full pipe.
void Drain(Child* child) {
    DWORD available = 0;
    while (PeekNamedPipe(child->output, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
        char chunk[4096];
        DWORD got = 0;
        if (!ReadFile(child->output, chunk, std::min<DWORD>(available, sizeof chunk), &got, nullptr) || got == 0)
            return;
        if (child->text.size() < kMostOutput) child->text.append(chunk, got);
    }
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (!line.empty()) lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// What went wrong with a child that exited with `code`; empty when it passed.
std::string Verdict(DWORD code, const std::string& text) {
    const std::vector<std::string> lines = Lines(text);
    if (code == kExitDone) return std::string();
    if (code == kChildFailed && !lines.empty()) {
        ScenarioReport report;
        report.failures = lines;
        return report.Summary();
    }
    if (code == kChildCrashed && !lines.empty()) return lines.back();
    char exit[32];
    std::snprintf(exit, sizeof exit, "0x%08lX", static_cast<unsigned long>(code));
    return std::string("crashed: the process ended with exit code ") + exit +
           (lines.empty() ? std::string() : " (" + lines.back() + ")");
}

int RunAll(const CliOptions& options, const std::string& modulePath) {
    // With no display (wine's, without DISPLAY) the scenarios that show the About
    // box or the dialog could only fail: they are skipped and counted apart.
    std::string noWindows;
    const bool windows = WindowsCanShow(&noWindows);
    std::vector<const Scenario*> chosen, skipped;
    for (const Scenario& scenario : ValidationScenarios()) {
        if (!scenario.quick && options.quick) continue;
        (scenario.showsWindows && !windows ? skipped : chosen).push_back(&scenario);
    }
    SYSTEM_INFO system{};
    GetSystemInfo(&system);
    const size_t parallel = std::clamp<size_t>(system.dwNumberOfProcessors, 2, 8);
    const DWORD bound = DWORD(options.timeoutSeconds) * 1000;
    const std::string program = ProgramPath();

    std::vector<std::string> verdicts(chosen.size());
    std::vector<Child> running;
    size_t next = 0;
    while (next < chosen.size() || !running.empty()) {
        while (running.size() < parallel && next < chosen.size()) {
            Child child;
            std::string error;
            if (StartChild(program, modulePath, *chosen[next], &child, &error)) running.push_back(child);
            else verdicts[next] = "not run: " + error;
            ++next;
        }
        Sleep(10);
        for (size_t i = 0; i < running.size();) {
            Child& child = running[i];
            Drain(&child);
            const bool exited = WaitForSingleObject(child.process.hProcess, 0) == WAIT_OBJECT_0;
            const bool late = !exited && GetTickCount() - child.startTicks > bound;
            if (!exited && !late) {
                ++i;
                continue;
            }
            const size_t index = size_t(std::find(chosen.begin(), chosen.end(), child.scenario) - chosen.begin());
            if (late) {
                TerminateProcess(child.process.hProcess, 1);
                WaitForSingleObject(child.process.hProcess, 5000);
                verdicts[index] = "hung: no answer within " + std::to_string(options.timeoutSeconds) + " s";
            } else {
                Drain(&child);
                DWORD code = 0;
                GetExitCodeProcess(child.process.hProcess, &code);
                verdicts[index] = Verdict(code, child.text);
            }
            CloseHandle(child.process.hProcess);
            CloseHandle(child.process.hThread);
            CloseHandle(child.output);
            running.erase(running.begin() + std::ptrdiff_t(i));
        }
    }

    size_t failed = 0;
    for (size_t i = 0; i < chosen.size(); ++i) {
        if (verdicts[i].empty()) continue;
        ++failed;
        std::printf("FAIL %s: %s\n", chosen[i]->name.c_str(), verdicts[i].c_str());
    }
    for (const Scenario* scenario : skipped)
        std::printf("SKIP %s: it shows windows, and there is no display\n", scenario->name.c_str());
    std::printf("%lu scenarios, %lu failed", static_cast<unsigned long>(chosen.size() + skipped.size()),
                static_cast<unsigned long>(failed));
    if (!skipped.empty())
        std::printf(", %lu skipped: %s", static_cast<unsigned long>(skipped.size()), noWindows.c_str());
    std::printf("\n");
    std::fflush(stdout);
    return failed == 0 ? kExitDone : kExitFilter;
}

}  // namespace

int ValidateCommand(const CliOptions& options, const std::string& modulePath) {
    // The module's absolute path, for the scenarios' processes; under wine a Unix
    // one stays Unix, as Linux names it.
    const std::string unixModule = ThroughLinuxCalls(modulePath) ? AbsoluteUnixPath(modulePath) : std::string();
    const std::string module = unixModule.empty() ? FullPath(modulePath) : unixModule;
    if (!options.scenario.empty()) return RunChild(module, options.scenario);
    // A module that cannot be loaded is a usage error, not forty failed scenarios.
    LoadedModule loaded;
    std::string error;
    if (!LoadFilterModule(module, &loaded, &error)) {
        Complain(error);
        return kExitUsage;
    }
    UnloadFilterModule(&loaded);
    return RunAll(options, module);
}

// The validator's scenarios. Each drives a filter module through FilterSession in
// one way a host, its user or a failing machine may bring about (a call order,
// allocation failures, aborts, geometry, missing host services, damaged data) and
// checks the result codes the module gives, that it keeps answering later calls,
// and that a finished run leaves no block of the support library behind besides
// the module's record and its parameter block, which the host keeps.
//
// Scenarios run in the calling process against any entry point: the native tests
// run them on the linked module, `wavelle validate` runs each in a process of its
// own on a loaded one, so that a crash or a hang fails only that scenario.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/session/session.h"

// What a scenario found: every failed check, in order; or, when it needs what
// this process lacks (the linked module shows no windows), why it could not run:
// then it checked nothing, and has not passed either.
struct ScenarioReport {
    std::vector<std::string> failures;
    std::string notRun;
    bool Passed() const { return failures.empty() && notRun.empty(); }
    // The first failure, and how many more there were.
    std::string Summary() const;
};

struct ValidationPlatform;

// The checks of one scenario, against one module, with what the platform offers.
class ScenarioCheck {
public:
    ScenarioCheck(EntryPoint entry, const ValidationPlatform& platform) : entry_(entry), platform_(platform) {}
    EntryPoint Entry() const { return entry_; }
    const ValidationPlatform& Platform() const { return platform_; }
    // Records `what` as a failure unless `ok`; returns `ok`.
    bool Expect(bool ok, const std::string& what);
    // The scenario cannot run in this process, for `reason`.
    void CannotRun(const std::string& reason) { report_.notRun = reason; }
    ScenarioReport& Report() { return report_; }

private:
    EntryPoint entry_;
    const ValidationPlatform& platform_;
    ScenarioReport report_;
};

struct Scenario {
    std::string name;  // words and slashes: "abort/tile-first/row-last"
    bool quick;        // in the representative subset
    std::function<void(ScenarioCheck&)> run;
    bool showsWindows = false;  // the About box or the dialog: skipped where none can show
};

// What the validator's process can do to the module's windows, for the dialog's
// failure scenarios.
struct WindowFaults {
    // Registers a window class of that name for the module that holds `entry`, so
    // that the module's own registration of it fails. False when it cannot.
    bool (*occupyClass)(EntryPoint entry, const char* className) = nullptr;
    void (*releaseClass)(EntryPoint entry, const char* className) = nullptr;
    // While refused, no dialog window can be created on the calling thread.
    bool (*refuseDialogs)() = nullptr;
    void (*allowDialogs)() = nullptr;
    // Posts the command of control `id` to the process's open dialogs, as a click
    // on that control sends it; callable from the module's thread.
    void (*pressDialogButton)(int id) = nullptr;
    // While held (for at most a few seconds), the process cancels no dialog.
    void (*holdDialogCancels)(bool hold) = nullptr;
};
// Altered copies of the module, for the scenarios of texts that cannot load.
struct ModuleVariants {
    // A loaded copy of the module that holds `entry` whose string `id` is missing
    // from its string table: its entry point, or null when none can be made.
    EntryPoint (*loadWithoutString)(EntryPoint entry, uint16_t id) = nullptr;
    void (*unload)(EntryPoint copy) = nullptr;
};
// What the validator needs from the platform beyond the module, as the bench
// takes BenchPlatform: the Windows program fills it in; natively, where the
// linked module shows no windows and has no copy to load, it stays empty, and
// the scenarios that need it cannot run.
struct ValidationPlatform {
    WindowFaults windows;
    ModuleVariants variants;
    // The host's displayProc for the preview's scenarios.
    DisplayProc previewDisplay = nullptr;
};

// Every scenario, in a fixed order.
const std::vector<Scenario>& ValidationScenarios();
// The scenario of that name, or null.
const Scenario* FindScenario(const std::string& name);

// Runs one scenario in this process. Leaves the support library's fault injector
// disarmed and its worker count at the default.
ScenarioReport RunScenario(const Scenario& scenario, EntryPoint entry, const ValidationPlatform& platform);

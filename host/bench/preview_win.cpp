// `wavelle bench --preview`: how long the settings dialog's live preview takes to
// answer the user, in this host with its real display path.
//
// The run shows the dialog on the program's main thread, as every run with
// --dialog does. A driver thread acts on it as the user would (slider releases and
// button presses as the dialog receives them, a drag with the system's own pointer
// and button, a key press) and times each action to the last pixel map the preview
// hands to displayProc, once the preview has been quiet for a while. The host's
// delivery of pixels and the display are timed on the way, so that each figure
// says where its time went.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "boundary/result_codes.h"
#include "boundary/support_dialog_win.h"
#include "host/bench/picture.h"
#include "host/bench/preview_win.h"
#include "host/bench/timing.h"
#include "host/cli/complain.h"
#include "host/session/display_win.h"
#include "host/cli/exit_codes.h"
#include "resources/resource_ids.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr WPARAM kMarkerKey = VK_SHIFT;         // a key the dialog does nothing with

// A preview is settled once nothing has been shown for this long (the dialog's
// timer resumes an interrupted render within 25 ms).
constexpr auto kQuiet = std::chrono::milliseconds(300);
constexpr auto kActionTimeout = std::chrono::seconds(20);

int64_t Now() { return Clock::now().time_since_epoch().count(); }
double Ms(int64_t ticks) { return std::chrono::duration<double, std::milli>(Clock::duration(ticks)).count(); }

// Written on the dialog's thread, read by the driver.
struct Timeline {
    std::atomic<int64_t> lastShow{0};    // when the last displayProc call returned
    std::atomic<int32_t> shows{0};
    std::atomic<int64_t> displayTicks{0};  // inside displayProc
    std::atomic<int64_t> deliverTicks{0};  // inside the host's advanceStateProc
    std::atomic<int32_t> delivers{0};
    std::atomic<int64_t> keyTaken{0};    // when the dialog's loop took the marker key
    std::atomic<bool> runEnded{false};
};
Timeline timeline;
AdvanceStateProc hostAdvance = nullptr;

int16_t TimedDisplay(const PixelMap* map, const PixelMapRect* rect, int32_t row, int32_t col, void* dc) {
    const int64_t start = Now();
    const int16_t result = DrawPixelMap(map, rect, row, col, dc);
    const int64_t end = Now();
    timeline.displayTicks += end - start;
    timeline.lastShow = end;
    ++timeline.shows;
    return result;
}

int16_t TimedAdvance() {
    const int64_t start = Now();
    const int16_t result = hostAdvance();
    timeline.deliverTicks += Now() - start;
    ++timeline.delivers;
    return result;
}

LRESULT CALLBACK WatchKeys(int code, WPARAM wparam, LPARAM lparam) {
    const MSG* message = reinterpret_cast<const MSG*>(lparam);
    if (code == HC_ACTION && wparam == PM_REMOVE && message->message == WM_KEYDOWN &&
        message->wParam == kMarkerKey)
        timeline.keyTaken = Now();
    return CallNextHookEx(nullptr, code, wparam, lparam);
}

// One timed action: from the action to the last show, and what the host and the
// display took of it.
struct Sample {
    double ms = 0, deliverMs = 0, displayMs = 0;
    double shows = 0, delivers = 0;
};

struct Figure {
    std::string what;
    double targetMs = 0;
    std::vector<Sample> samples;
};

double MedianOf(const std::vector<Sample>& samples, double Sample::*field) {
    std::vector<double> values;
    for (const Sample& s : samples) values.push_back(s.*field);
    return Median(values);
}

class Driver {
public:
    explicit Driver(DWORD dialogThread) : dialogThread_(dialogThread) {}

    bool FindDialog() {
        const auto until = Clock::now() + kActionTimeout;
        while (Clock::now() < until && !timeline.runEnded) {
            EnumThreadWindows(dialogThread_, FindSettings, reinterpret_cast<LPARAM>(&dialog_));
            if (dialog_ && timeline.shows > 0) return Settle();
            Sleep(20);
        }
        return false;
    }

    HWND Dialog() const { return dialog_; }

    // Waits for a show after `showsBefore`, then for quiet. False on a timeout.
    bool Settle(int32_t showsBefore = -1) {
        const auto until = Clock::now() + kActionTimeout;
        while (showsBefore >= 0 && timeline.shows <= showsBefore) {
            if (Clock::now() > until || timeline.runEnded) return false;
            Sleep(1);
        }
        while (Clock::now() - Clock::time_point(Clock::duration(timeline.lastShow.load())) < kQuiet) {
            if (Clock::now() > until || timeline.runEnded) return false;
            Sleep(5);
        }
        return true;
    }

    // Times `act` to the last show once the preview is quiet again.
    bool Time(const std::function<void()>& act, Sample* sample) {
        const int32_t shows = timeline.shows, delivers = timeline.delivers;
        const int64_t deliver = timeline.deliverTicks, display = timeline.displayTicks;
        const int64_t start = Now();
        act();
        if (!Settle(shows)) return false;
        sample->ms = Ms(timeline.lastShow - start);
        sample->deliverMs = Ms(timeline.deliverTicks - deliver);
        sample->displayMs = Ms(timeline.displayTicks - display);
        sample->shows = timeline.shows - shows;
        sample->delivers = timeline.delivers - delivers;
        return true;
    }

    void Post(int id) {
        PostMessageW(dialog_, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(GetDlgItem(dialog_, id)));
    }
    void SliderRelease(int16_t amount) {
        PostMessageW(dialog_, sliderMessage_, MAKEWPARAM(IDC_AMOUNT_SLIDER, 0),
                     MAKELPARAM(uint16_t(amount), kSliderSettled));
    }
    // Presses "+" or "-" (untimed) until the label reads `label` or the button
    // gives out.
    bool ZoomTo(const wchar_t* label, int button) {
        for (int press = 0; press < 100; ++press) {
            if (Label() == label) return true;
            if (!IsWindowEnabled(GetDlgItem(dialog_, button))) return label[0] == 0;
            const int32_t shows = timeline.shows;
            Post(button);
            if (!Settle(shows)) return false;
        }
        return false;
    }
    std::wstring Label() const {
        wchar_t text[32] = {};
        GetDlgItemTextW(dialog_, IDC_ZOOM_LABEL, text, 32);
        return text;
    }
    POINT PreviewCentre() const {
        RECT r{};
        GetWindowRect(GetDlgItem(dialog_, IDC_PREVIEW), &r);
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }

private:
    static BOOL CALLBACK FindSettings(HWND window, LPARAM found) {
        if (!GetDlgItem(window, IDC_PREVIEW) || !IsWindowVisible(window)) return TRUE;
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }

    DWORD dialogThread_;
    HWND dialog_ = nullptr;
    UINT sliderMessage_ = RegisterWindowMessageA(kSliderMessageName);
};

void Button(DWORD flags) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    SendInput(1, &input, sizeof input);
}

bool SliderFigure(Driver& d, Figure* f, int runs) {
    for (int k = 0; k < runs; ++k) {
        Sample s;
        const int16_t amount = int16_t(k % 2 ? 31 : 30);
        if (!d.Time([&] { d.SliderRelease(amount); }, &s)) return false;
        f->samples.push_back(s);
    }
    return true;
}

// One "+" press, timed: from a completed render at `from`, after `untimed` presses
// of "+" first. Then back to `from` with "-".
bool ZoomInFigure(Driver& d, const wchar_t* from, int untimed, Figure* f, int runs) {
    auto press = [&](int button) {
        const int32_t shows = timeline.shows;
        d.Post(button);
        return d.Settle(shows);
    };
    for (int k = 0; k < runs; ++k) {
        if (d.Label() != from) return false;
        // A completed render at `from`: a slider release, untimed.
        const int32_t shows = timeline.shows;
        d.SliderRelease(int16_t(k % 2 ? 31 : 30));
        if (!d.Settle(shows)) return false;
        for (int p = 0; p < untimed; ++p)
            if (!press(IDC_ZOOM_IN)) return false;
        Sample s;
        if (!d.Time([&] { d.Post(IDC_ZOOM_IN); }, &s)) return false;
        f->samples.push_back(s);
        for (int p = 0; p <= untimed; ++p)
            if (!press(IDC_ZOOM_OUT)) return false;
    }
    return true;
}

// Steps of 2 screen pixels with the primary button held on the preview.
bool DragFigure(Driver& d, Figure* f, int runs) {
    const POINT centre = d.PreviewCentre();
    SetCursorPos(centre.x, centre.y);
    Sleep(50);
    const bool swapped = GetSystemMetrics(SM_SWAPBUTTON) != 0;
    const int32_t shows = timeline.shows;
    Button(swapped ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN);
    bool ok = d.Settle(shows);
    for (int k = 0; ok && k < runs; ++k) {
        Sample s;
        const int32_t x = centre.x + 2 * ((k % 10) + 1) * (k / 10 % 2 ? -1 : 1);
        // One update per move: its show is the step's end.
        const int32_t before = timeline.shows;
        const int64_t start = Now();
        SetCursorPos(x, centre.y);
        const auto until = Clock::now() + kActionTimeout;
        while (timeline.shows <= before && Clock::now() < until) std::this_thread::yield();
        ok = timeline.shows > before;
        s.ms = Ms(timeline.lastShow - start);
        s.shows = 1;
        f->samples.push_back(s);
        Sleep(20);
    }
    const int32_t released = timeline.shows;
    Button(swapped ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP);
    return d.Settle(released) && ok;
}

// A key press while a 1600% render runs, to the dialog's loop taking the key.
bool StopFigure(Driver& d, Figure* f, int runs) {
    const HHOOK hook = SetWindowsHookExW(WH_GETMESSAGE, WatchKeys, nullptr, GetWindowThreadProcessId(d.Dialog(), nullptr));
    if (!hook) return false;
    bool ok = true;
    for (int k = 0; ok && k < runs; ++k) {
        const int32_t shows = timeline.shows;
        timeline.keyTaken = 0;
        d.SliderRelease(int16_t(k % 2 ? 31 : 30));
        // The unfiltered proxy is on screen: the render is under way.
        const auto until = Clock::now() + kActionTimeout;
        while (timeline.shows <= shows && Clock::now() < until) std::this_thread::yield();
        const int64_t start = Now();
        const HWND focus = GetDlgItem(d.Dialog(), IDC_ZOOM_OUT);
        PostMessageW(focus, WM_KEYDOWN, kMarkerKey, 1);
        PostMessageW(focus, WM_KEYUP, kMarkerKey, LPARAM(0xC0000001));
        while (timeline.keyTaken == 0 && Clock::now() < until) Sleep(0);
        Sample s;
        s.ms = timeline.keyTaken ? Ms(timeline.keyTaken - start) : -1;
        f->samples.push_back(s);
        ok = timeline.keyTaken != 0 && d.Settle();
    }
    UnhookWindowsHookEx(hook);
    return ok;
}

void Print(const std::vector<Figure>& figures, int runs) {
    std::printf("Preview latency: 4000 x 3000 RGB picture, median of %d (ms)\n", runs);
    std::printf("%-46s %8s %8s %9s %8s %6s\n", "action", "median", "target", "delivery", "display", "shows");
    for (const Figure& f : figures) {
        if (f.samples.empty()) continue;
        std::printf("%-46s %8.1f %8.1f %9.1f %8.1f %6.0f%s\n", f.what.c_str(), MedianOf(f.samples, &Sample::ms),
                    f.targetMs, MedianOf(f.samples, &Sample::deliverMs), MedianOf(f.samples, &Sample::displayMs),
                    MedianOf(f.samples, &Sample::shows),
                    MedianOf(f.samples, &Sample::ms) > f.targetMs ? "  missed" : "");
    }
    std::printf("delivery: inside the host's advanceStateProc; display: inside displayProc;\n"
                "the rest is the filter's own work (proxy copies and the engine).\n");
}

// Runs the scenarios in order; false at the first that cannot be completed.
bool Drive(Driver& d, int runs, std::vector<Figure>* figures, std::string* error) {
    auto add = [&](const char* what, double target) -> Figure& {
        figures->push_back(Figure{what, target, {}});
        return figures->back();
    };
    auto fail = [&](const char* what) {
        *error = std::string("the preview did not answer: ") + what;
        char label[32] = {};
        if (d.Dialog()) GetDlgItemTextA(d.Dialog(), IDC_ZOOM_LABEL, label, 32);
        if (label[0]) *error += std::string(" (the label reads ") + label + ")";
        return false;
    };
    if (!d.FindDialog()) return fail("no settings dialog with a preview appeared");
    if (!SliderFigure(d, &add("slider release (0x7FFC), 100%", 16.7), runs)) return fail("slider at 100%");
    if (!ZoomInFigure(d, L"100%", 0, &add("\"+\" from 100% (the one-step zoom)", 16.7), runs))
        return fail("\"+\" at 100%");
    if (!DragFigure(d, &add("drag step (unfiltered update), 100%", 8), runs * 4)) return fail("drag at 100%");
    // From 700% the one-step zoom makes 800%; the press to 900% is then a full update.
    if (!d.ZoomTo(L"700%", IDC_ZOOM_IN)) return fail("zoom to 700%");
    if (!ZoomInFigure(d, L"700%", 1, &add("\"+\" from 800% to 900% (full render)", 33), runs))
        return fail("\"+\" at 800%");
    if (!d.ZoomTo(L"1600%", IDC_ZOOM_IN)) return fail("zoom to 1600%");
    if (!SliderFigure(d, &add("slider release (0x7FFC), 1600%", 33), runs)) return fail("slider at 1600%");
    if (!StopFigure(d, &add("key press during a 1600% render, to its stop", 5), runs)) return fail("stop");
    if (!d.ZoomTo(L"", IDC_ZOOM_OUT)) return fail("zoom to the whole image");
    if (!SliderFigure(d, &add("slider release (0x7FFC), whole image", 33), runs)) return fail("slider, whole image");
    // The whole image has nothing to pan: the drag is timed one level in.
    const int32_t atWhole = timeline.shows;
    d.Post(IDC_ZOOM_IN);
    if (!d.Settle(atWhole)) return fail("one level in from the whole image");
    const std::string level = "drag step, largest reduction that pans";
    if (!DragFigure(d, &add(level.c_str(), 8), runs * 4)) return fail("drag at the largest reduction");
    return true;
}

}  // namespace

int PreviewBenchCommand(const CliOptions& options, EntryPoint entry) {
    constexpr int32_t kRows = 3000, kCols = 4000;
    SessionOptions sessionOptions;
    sessionOptions.displayProc = TimedDisplay;
    sessionOptions.interpolation = options.interpolation;
    FaultPlan hooks;
    hooks.beforeStep = [](FilterSession& session, int16_t selector) {
        // The dialog opens in the first Continue: the host's delivery is timed from there.
        FilterParamBlock& block = session.Block();
        if (selector == selectorContinue && block.advanceStateProc != TimedAdvance) {
            hostAdvance = block.advanceStateProc;
            if (hostAdvance) block.advanceStateProc = TimedAdvance;
        }
        return StepAction::Proceed;
    };
    FilterSession session(entry, MakeBenchImage(kRows, kCols), sessionOptions);
    session.SetFaultPlan(hooks);
    RunRequest request;
    request.parameters = true;

    std::vector<Figure> figures;
    std::string error;
    bool driven = false;
    Driver driver(GetCurrentThreadId());
    std::thread driverThread([&] {
        driven = Drive(driver, options.benchRuns, &figures, &error);
        if (driver.Dialog()) PostMessageW(driver.Dialog(), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    });
    const RunOutcome outcome = session.Run(request);
    timeline.runEnded = true;
    driverThread.join();
    Print(figures, options.benchRuns);
    if (!driven) {
        Complain(error + (outcome.result != resultCancelled
                              ? " (the run ended with " + std::to_string(outcome.result) + ")"
                              : std::string()));
        return kExitFilter;
    }
    return kExitDone;
}

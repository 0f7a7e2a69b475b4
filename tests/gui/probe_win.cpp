// gui-probe.exe: reads the windows of another program under test, for the GUI
// tests (tests/gui/README.md). Every wait is bounded; a window that does not show
// up is a failure (exit 1) with one line on stderr, never a hang.
//
//   gui-probe.exe find     SELECT       the window: one line (below)
//   gui-probe.exe controls SELECT       one line per child control, in z-order
//   gui-probe.exe control  SELECT ID    the control with that id
//   gui-probe.exe gone     SELECT       waits until no such window is left
//   gui-probe.exe post     SELECT [--id ID] MESSAGE WPARAM LPARAM
//                                       posts a message (numbers: decimal or 0x hex)
//   gui-probe.exe send     SELECT [--id ID] MESSAGE WPARAM LPARAM
//                                       sends a message that carries no pointer
//                                       and prints its result as a signed number
//   gui-probe.exe redraw   SELECT [--id ID] invalidates the window or control and
//                                       erases it, so that it paints itself again
//   gui-probe.exe screen                "screen W H work L T R B"
//   gui-probe.exe color INDEX           "R G B" of the system colour INDEX
//   gui-probe.exe mark --log FILE [--timeout MS]
//                                       posts a mark to every program that takes
//                                       marks (host/cli/trace_marks_win.h) and waits
//                                       until FILE holds its answer from each, or
//                                       it has ended; exit 3 when no program takes
//                                       marks, 1 when one has not answered in time
//                                       (default 30000 ms)
//   gui-probe.exe serve                 answers requests from stdin, one a line,
//                                       until its end: a request is the arguments
//                                       of one of the commands above separated by
//                                       the character 0x1F; its answer, on stdout,
//                                       is what the command prints (its errors
//                                       too), then a line of 0x1E and the status.
//                                       One program for a whole test saves
//                                       starting one under wine for every look.
//
// SELECT: --title TEXT (exact; "" for an untitled window) and/or --class NAME, and
// --timeout MS (default 10000) for the wait. Only visible top-level windows match.
//
// A window or control line, fields separated by one space, the text last:
//   hwnd=0x1234 id=1004 class=slider enabled=1 visible=1 focused=0 captured=0
//   x=120 y=88 w=195 h=15 cx=120 cy=88 selection=-1 text=User3
// x, y, w, h: the window rectangle on the screen; cx, cy: the top-left corner of
// its client area on the screen. selection: a list's or combo
// box's selected index (-1 none or not a list). focused/captured: the control has
// the keyboard focus / the mouse capture of its thread. Texts are read with
// WM_GETTEXT in UTF-16 and printed as UTF-8, line breaks as spaces.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/cli/trace_marks_win.h"

namespace {

// Where a command's lines and its errors go: stdout and stderr, or both to stdout
// while serving, so that the answer holds them in order.
std::FILE* out = stdout;
std::FILE* err = stderr;

struct Select {
    bool byTitle = false, byClass = false;
    std::wstring title, className;
    DWORD timeout = 10000;
};

std::wstring Wide(const char* text) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    std::wstring wide(n > 0 ? n - 1 : 0, L'\0');
    if (n > 1) MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), n);
    return wide;
}

std::string Utf8(const std::wstring& wide) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string text(n > 0 ? n - 1 : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, text.data(), n, nullptr, nullptr);
    for (char& c : text)
        if (c == '\r' || c == '\n') c = ' ';
    return text;
}

// The text of a window of another process, through a bounded WM_GETTEXT.
std::wstring TextOf(HWND window) {
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 2000, &length)) return L"";
    std::vector<wchar_t> buffer(length + 1, L'\0');
    DWORD_PTR copied = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()),
                        SMTO_ABORTIFHUNG, 2000, &copied);
    return std::wstring(buffer.data());
}

std::wstring ClassOf(HWND window) {
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    return name;
}

struct Search {
    const Select* select;
    HWND found = nullptr;
};

BOOL CALLBACK Match(HWND window, LPARAM context) {
    auto* search = reinterpret_cast<Search*>(context);
    if (!IsWindowVisible(window)) return TRUE;
    if (search->select->byClass && _wcsicmp(ClassOf(window).c_str(), search->select->className.c_str()) != 0)
        return TRUE;
    if (search->select->byTitle && TextOf(window) != search->select->title) return TRUE;
    search->found = window;
    return FALSE;
}

HWND FindNow(const Select& select) {
    Search search{&select};
    EnumWindows(Match, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::string Describe(const Select& select) {
    std::string what;
    if (select.byTitle) what += "titled \"" + Utf8(select.title) + "\"";
    if (select.byClass) what += std::string(what.empty() ? "" : " ") + "of class " + Utf8(select.className);
    return what.empty() ? "at all" : what;
}

HWND WaitFor(const Select& select) {
    const DWORD start = GetTickCount();
    for (;;) {
        if (HWND window = FindNow(select)) return window;
        if (GetTickCount() - start >= select.timeout) break;
        Sleep(50);
    }
    std::fprintf(err, "gui-probe: no window %s within %lu ms\n", Describe(select).c_str(),
                 static_cast<unsigned long>(select.timeout));
    return nullptr;
}

int SelectionOf(HWND window) {
    const std::wstring name = ClassOf(window);
    UINT message = 0;
    if (_wcsicmp(name.c_str(), L"ComboBox") == 0) message = CB_GETCURSEL;
    else if (_wcsicmp(name.c_str(), L"ListBox") == 0) message = LB_GETCURSEL;
    else return -1;
    DWORD_PTR index = DWORD_PTR(-1);
    SendMessageTimeoutW(window, message, 0, 0, SMTO_ABORTIFHUNG, 2000, &index);
    return int(LRESULT(index));
}

void PrintWindow(HWND window) {
    GUITHREADINFO thread{};
    thread.cbSize = sizeof thread;
    GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &thread);
    RECT r{};
    GetWindowRect(window, &r);
    POINT client{0, 0};
    ClientToScreen(window, &client);
    const bool child = (GetWindowLongW(window, GWL_STYLE) & WS_CHILD) != 0;
    std::fprintf(out, "hwnd=0x%lX id=%d class=%s enabled=%d visible=%d focused=%d captured=%d "
                "x=%ld y=%ld w=%ld h=%ld cx=%ld cy=%ld selection=%d text=%s\n",
                static_cast<unsigned long>(reinterpret_cast<uintptr_t>(window)),
                child ? GetDlgCtrlID(window) : 0, Utf8(ClassOf(window)).c_str(),
                IsWindowEnabled(window) ? 1 : 0, IsWindowVisible(window) ? 1 : 0,
                thread.hwndFocus == window ? 1 : 0, thread.hwndCapture == window ? 1 : 0, r.left, r.top,
                r.right - r.left, r.bottom - r.top, client.x, client.y, SelectionOf(window),
                Utf8(TextOf(window)).c_str());
}

BOOL CALLBACK PrintChild(HWND window, LPARAM parent) {
    if (GetParent(window) == reinterpret_cast<HWND>(parent)) PrintWindow(window);
    return TRUE;
}

// Decimal or 0x hex; a negative number or one up to 2^32 - 1 fills the 32 bits.
long Number(const char* text) { return long(static_cast<uint32_t>(std::strtoll(text, nullptr, 0))); }

int Usage() {
    std::fprintf(err, "gui-probe: usage: find|controls|control|gone|post|send|redraw SELECT ..., screen, color INDEX,"
                      " mark --log FILE, serve (see the top of tests/gui/probe_win.cpp)\n");
    return 2;
}

// Reads the SELECT options from args[i...]; the rest stays in `rest`.
bool ParseSelect(const std::vector<std::string>& args, Select* select, std::vector<std::string>* rest) {
    for (size_t i = 0; i < args.size(); ++i) {
        const bool valued = args[i] == "--title" || args[i] == "--class" || args[i] == "--timeout";
        if (valued && i + 1 >= args.size()) return false;
        if (args[i] == "--title") select->byTitle = true, select->title = Wide(args[++i].c_str());
        else if (args[i] == "--class") select->byClass = true, select->className = Wide(args[++i].c_str());
        else if (args[i] == "--timeout") select->timeout = DWORD(Number(args[++i].c_str()));
        else rest->push_back(args[i]);
    }
    return select->byTitle || select->byClass;
}

// The control that a leading "--id ID" of `rest` names (taken from it), else the
// window itself; null, with a line on stderr, when there is no such control.
HWND Target(HWND window, std::vector<std::string>* rest) {
    if (rest->size() < 2 || (*rest)[0] != "--id") return window;
    HWND control = GetDlgItem(window, int(Number((*rest)[1].c_str())));
    if (!control) std::fprintf(err, "gui-probe: no control %s\n", (*rest)[1].c_str());
    rest->erase(rest->begin(), rest->begin() + 2);
    return control;
}

int Redraw(HWND window, std::vector<std::string> rest) {
    window = Target(window, &rest);
    if (!window) return 1;
    if (!rest.empty()) return Usage();
    return RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE) ? 0 : 1;
}

int Post(HWND window, std::vector<std::string> rest) {
    window = Target(window, &rest);
    if (!window) return 1;
    if (rest.size() != 3) return Usage();
    if (!PostMessageW(window, UINT(Number(rest[0].c_str())), WPARAM(Number(rest[1].c_str())),
                      LPARAM(Number(rest[2].c_str())))) {
        std::fprintf(err, "gui-probe: PostMessage failed (error %lu)\n", GetLastError());
        return 1;
    }
    return 0;
}

int Send(HWND window, std::vector<std::string> rest) {
    window = Target(window, &rest);
    if (!window) return 1;
    if (rest.size() != 3) return Usage();
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(window, UINT(Number(rest[0].c_str())), WPARAM(Number(rest[1].c_str())),
                             LPARAM(Number(rest[2].c_str())), SMTO_ABORTIFHUNG, 5000, &result)) {
        std::fprintf(err, "gui-probe: SendMessage failed or timed out (error %lu)\n", GetLastError());
        return 1;
    }
    std::fprintf(out, "%ld\n", long(LRESULT(result)));
    return 0;
}

int Gone(const Select& select) {
    const DWORD start = GetTickCount();
    while (FindNow(select)) {
        if (GetTickCount() - start >= select.timeout) {
            std::fprintf(err, "gui-probe: the window %s is still there after %lu ms\n",
                         Describe(select).c_str(), static_cast<unsigned long>(select.timeout));
            return 1;
        }
        Sleep(50);
    }
    return 0;
}

// A mark of this probe's own (numbers of several probes at once never meet) to
// every program that takes marks, posted again every 200 ms while unanswered;
// FILE is read from where it ended before, until it holds "mark N PID" from each
// program still there.
int Mark(const std::vector<std::string>& args) {
    static unsigned long count = 0;
    const unsigned long n = (GetCurrentProcessId() & 0xFFFul) << 20 | (++count & 0xFFFFFul);
    std::string log;
    DWORD timeout = 30000;
    for (size_t i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == "--log") log = args[i + 1];
        else if (args[i] == "--timeout") timeout = DWORD(Number(args[i + 1].c_str()));
        else return Usage();
    }
    if (log.empty() || args.size() % 2 != 0) return Usage();
    struct Target {
        HWND window;
        DWORD process;
        bool answered;
    };
    std::vector<Target> targets;
    for (HWND w = nullptr; (w = FindWindowExA(HWND_MESSAGE, w, kTraceMarksClass, nullptr)) != nullptr;) {
        DWORD process = 0;
        GetWindowThreadProcessId(w, &process);
        targets.push_back({w, process, false});
    }
    if (targets.empty()) {
        std::fprintf(err, "gui-probe: no program takes marks\n");
        return 3;
    }
    long offset = 0;
    if (std::FILE* file = std::fopen(log.c_str(), "rb")) {
        std::fseek(file, 0, SEEK_END);
        offset = std::ftell(file);
        std::fclose(file);
    }
    const UINT message = RegisterWindowMessageA(kTraceMarkMessage);
    std::string pending;  // the part of a line not yet ended
    const DWORD start = GetTickCount();
    DWORD posted = 0;
    for (bool first = true;; first = false) {
        if (first || GetTickCount() - posted >= 200) {
            for (const Target& t : targets)
                if (!t.answered) PostMessageA(t.window, message, WPARAM(n), 0);
            posted = GetTickCount();
        }
        if (std::FILE* file = std::fopen(log.c_str(), "rb")) {
            std::fseek(file, offset, SEEK_SET);
            char chunk[4096];
            size_t got;
            while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
                offset += long(got);
                pending.append(chunk, got);
            }
            std::fclose(file);
            for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
                unsigned long number = 0, process = 0;
                if (std::sscanf(pending.c_str(), "mark %lu %lu", &number, &process) != 2 || number != n) continue;
                for (Target& t : targets)
                    if (t.process == process) t.answered = true;
            }
        }
        bool done = true;
        for (const Target& t : targets) done = done && (t.answered || !IsWindow(t.window));
        if (done) return 0;
        if (GetTickCount() - start >= timeout) {
            std::fprintf(err, "gui-probe: mark %lu not answered within %lu ms\n", n,
                         static_cast<unsigned long>(timeout));
            return 1;
        }
        Sleep(2);
    }
}

int Run(const std::vector<std::string>& argv);

// Requests from stdin until it ends, each answered on stdout and flushed.
int Serve() {
    out = err = stdout;
    std::string line;
    for (int c; (c = std::fgetc(stdin)) != EOF;) {
        if (c != '\n') {
            if (c != '\r') line += char(c);
            continue;
        }
        std::vector<std::string> args;
        for (size_t start = 0;;) {
            const size_t end = line.find('\x1f', start);
            args.push_back(line.substr(start, end == std::string::npos ? std::string::npos : end - start));
            if (end == std::string::npos) break;
            start = end + 1;
        }
        line.clear();
        const int status = args.empty() || args[0] == "serve" ? Usage() : Run(args);
        std::fprintf(out, "\x1e%d\n", status);
        std::fflush(out);
    }
    return 0;
}

int Run(const std::vector<std::string>& argv) {
    const std::string command = argv[0];
    std::vector<std::string> args(argv.begin() + 1, argv.end());
    if (command == "screen") {
        RECT work{};
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        std::fprintf(out, "screen %d %d work %ld %ld %ld %ld\n", GetSystemMetrics(SM_CXSCREEN),
                     GetSystemMetrics(SM_CYSCREEN), work.left, work.top, work.right, work.bottom);
        return 0;
    }
    if (command == "color") {
        if (args.size() != 1) return Usage();
        const COLORREF c = GetSysColor(int(Number(args[0].c_str())));
        std::fprintf(out, "%d %d %d\n", GetRValue(c), GetGValue(c), GetBValue(c));
        return 0;
    }
    if (command == "mark") return Mark(args);
    Select select;
    std::vector<std::string> rest;
    if (!ParseSelect(args, &select, &rest)) return Usage();
    if (command == "gone") return Gone(select);
    HWND window = WaitFor(select);
    if (!window) return 1;
    if (command == "find") {
        PrintWindow(window);
        return 0;
    }
    if (command == "controls") {
        EnumChildWindows(window, PrintChild, reinterpret_cast<LPARAM>(window));
        return 0;
    }
    if (command == "control") {
        if (rest.size() != 1) return Usage();
        HWND control = GetDlgItem(window, int(Number(rest[0].c_str())));
        if (!control) {
            std::fprintf(err, "gui-probe: no control %s in the window %s\n", rest[0].c_str(),
                         Describe(select).c_str());
            return 1;
        }
        PrintWindow(control);
        return 0;
    }
    if (command == "post") return Post(window, rest);
    if (command == "send") return Send(window, rest);
    if (command == "redraw") return Redraw(window, rest);
    return Usage();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    if (std::strcmp(argv[1], "serve") == 0) return Serve();
    return Run(std::vector<std::string>(argv + 1, argv + argc));
}

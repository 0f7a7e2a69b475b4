// `wavelle about` and the test for a display to show windows on.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <type_traits>

#include "host/cli/about_command.h"
#include "host/files/linux_calls_win.h"
#include "host/session/module_win.h"
#include "host/cli/complain.h"
#include "host/cli/exit_codes.h"
#include "host/session/session.h"

namespace {

// How long an X server over TCP has to answer a connection's set-up: a display
// that does not answer in this time is taken as none (wine would wait for ever).
constexpr DWORD kXAnswerMilliseconds = 4000;

// The system's sockets, loaded when a remote display is checked (the program
// needs them for nothing else).
struct Sockets {
    decltype(&WSAStartup) startup = nullptr;
    decltype(&getaddrinfo) resolve = nullptr;
    decltype(&freeaddrinfo) freeResolved = nullptr;
    decltype(&socket) open = nullptr;
    decltype(&ioctlsocket) control = nullptr;
    decltype(&connect) connectTo = nullptr;
    decltype(&select) wait = nullptr;
    decltype(&send) sendTo = nullptr;
    decltype(&recv) receive = nullptr;
    decltype(&closesocket) close = nullptr;

    bool Load() {
        HMODULE library = LoadLibraryA("ws2_32.dll");
        if (!library) return false;
        const auto find = [&](auto* slot, const char* name) {
            *slot = reinterpret_cast<std::remove_reference_t<decltype(*slot)>>(
                reinterpret_cast<void*>(GetProcAddress(library, name)));
            return *slot != nullptr;
        };
        WSADATA data;
        return find(&startup, "WSAStartup") && find(&resolve, "getaddrinfo") && find(&freeResolved, "freeaddrinfo") &&
               find(&open, "socket") && find(&control, "ioctlsocket") && find(&connectTo, "connect") &&
               find(&wait, "select") && find(&sendTo, "send") && find(&receive, "recv") &&
               find(&close, "closesocket") && startup(MAKEWORD(2, 2), &data) == 0;
    }
};

bool TimeLeft(DWORD deadline) { return int32_t(deadline - GetTickCount()) > 0; }

// Waits until `socket` can be written (or read) or the time left ends; false then.
bool WaitOn(const Sockets& api, SOCKET socket, bool forWriting, DWORD deadline) {
    const DWORD now = GetTickCount();
    if (!TimeLeft(deadline)) return false;
    fd_set ready, failed;
    FD_ZERO(&ready);
    FD_ZERO(&failed);
    FD_SET(socket, &ready);
    FD_SET(socket, &failed);
    timeval left{long((deadline - now) / 1000), long((deadline - now) % 1000 * 1000)};
    // After the wait a set holds the sockets that are ready (FD_ISSET would need the library linked).
    return api.wait(0, forWriting ? nullptr : &ready, forWriting ? &ready : nullptr, &failed, &left) > 0 &&
           ready.fd_count == 1 && failed.fd_count == 0;
}

// Whether an X server answers at `host`, display `number`, over TCP within the
// bound: a connection's set-up is sent and any reply counts (a refusal of
// authorisation too: the server is there, and wine will bring its credentials).
bool XServerAnswers(std::string host, int number, std::string* reason) {
    for (const char* protocol : {"tcp/", "inet/", "inet6/"})
        if (host.rfind(protocol, 0) == 0) host.erase(0, std::strlen(protocol));
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    Sockets api;
    if (!api.Load()) return true;  // no sockets to look with: wine's own connection decides
    const DWORD deadline = GetTickCount() + kXAnswerMilliseconds;
    addrinfo hints{}, *found = nullptr;
    hints.ai_socktype = SOCK_STREAM;
    if (api.resolve(host.c_str(), std::to_string(6000 + number).c_str(), &hints, &found) != 0 || !found) {
        *reason = "the host " + host.substr(0, 64) + " is not known";
        return false;
    }
    enum class Answer { None, Refused, Closed, NotX, X } answer = Answer::None;
    for (const addrinfo* at = found; at && answer != Answer::X; at = at->ai_next) {
        const SOCKET socket = api.open(at->ai_family, at->ai_socktype, at->ai_protocol);
        if (socket == INVALID_SOCKET) continue;
        u_long nonBlocking = 1;
        api.control(socket, long(FIONBIO), &nonBlocking);
        api.connectTo(socket, at->ai_addr, int(at->ai_addrlen));
        // Byte order, protocol 11.0, no authorisation: the server's reply starts at
        // once, with its status (0 failed, 1 success, 2 authenticate) and, unless it
        // asks to authenticate, the protocol's major version at bytes 2 and 3.
        static const char kSetup[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        uint8_t reply[8] = {};
        int got = 0;
        bool ended = false;  // the other side closed the connection
        if (!WaitOn(api, socket, true, deadline)) {
            if (TimeLeft(deadline)) answer = Answer::Refused;  // failed before the bound
        } else if (api.sendTo(socket, kSetup, sizeof kSetup, 0) == sizeof kSetup) {
            while (got < 8 && !ended && WaitOn(api, socket, false, deadline)) {
                const int part = api.receive(socket, reinterpret_cast<char*>(reply) + got, 8 - got, 0);
                ended = part <= 0;
                got += std::max(part, 0);
            }
            if (got == 8)
                answer = reply[0] == 2 || (reply[0] <= 1 && (reply[2] | reply[3] << 8) == 11) ? Answer::X : Answer::NotX;
            else if (got > 0)
                answer = Answer::NotX;
            else if (ended)
                answer = Answer::Closed;
        }
        api.close(socket);
    }
    api.freeResolved(found);
    switch (answer) {
    case Answer::X: return true;
    case Answer::Refused: *reason = "no X server listens there (the connection is refused)"; break;
    case Answer::Closed: *reason = "the X server there closed the connection"; break;
    case Answer::NotX: *reason = "what answers there is not an X server"; break;
    case Answer::None:
        *reason = "no X server answers there within " + std::to_string(kXAnswerMilliseconds / 1000) + " s";
        break;
    }
    return false;
}

// Whether DISPLAY names a display that can be there: HOST:N or :N with an
// optional .SCREEN; a local one (no host, or "unix") has its server's socket, a
// remote one a server that answers.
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
    if (!host.empty() && host != "unix") return XServerAnswers(host, std::stoi(number), reason);
    if (!OnLinuxUnderWine()) return true;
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

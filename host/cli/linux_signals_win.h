// Under wine on Linux, SIGTERM and SIGHUP as stop requests: wine leaves them to
// end the program on the spot, with no line and no summary. Each is taken by a
// handler of the program's own (installed through Linux calls), which notes the
// signal and raises SIGINT, which wine turns into the console's Ctrl+C event:
// the stop is then handled as every other one (console_win.cpp).
#pragma once

// Installs the handlers; nothing when not under wine on Linux.
void InstallLinuxStopSignals();

// Once the program's status is decided: SIGINT, SIGTERM and SIGHUP are ignored
// from now on, so that none that comes while the process ends can end it with
// another status. Nothing when not under wine on Linux.
void IgnoreLinuxStopSignals();

// The signal a handler noted since the last call, taken away; 0 for none (the
// Ctrl+C event came from a Ctrl+C).
int TakeNotedLinuxSignal();

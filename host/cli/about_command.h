// `wavelle about`: the module's About box, as an editor shows it from its menu.
#pragma once

#include <string>

#include "host/session/module_win.h"

// Loads the module, calls its About step and returns when the box is closed:
// 0, or 1 (a message on stderr) when there is no display or the module cannot
// be loaded, 2 when the About step reports a failure.
int AboutCommand(const std::string& modulePath);

// False, with a one-line reason, when no window can be shown: under wine with no
// X display to show it on. Touches no window.
bool WindowsCanShow(std::string* reason);

// Loads the module for a command, first checking for a display when the command
// will show windows. False after saying why on stderr in one line.
bool LoadModuleForCommand(const std::string& path, bool showsWindows, LoadedModule* module);

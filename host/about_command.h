// `wavelle about`: the module's About box, as an editor shows it from its menu.
#pragma once

#include <string>

// Loads the module, calls its About step and returns when the box is closed:
// 0, or 1 (a message on stderr) when there is no display or the module cannot
// be loaded, 2 when the About step reports a failure.
int AboutCommand(const std::string& modulePath);

// False, with a one-line reason, when no window can be shown: under wine with no
// X display to show it on. Touches no window.
bool WindowsCanShow(std::string* reason);

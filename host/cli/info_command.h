// `wavelle info [--module FILE]`: prints what the host reads from the module's
// property list. Returns the program's exit status.
#pragma once

int InfoCommand(const char* modulePath);

#include "tests/support/environment.h"

#include <cstdlib>

// An empty value removes the variable.
void SetEnvironment(const char* name, const char* value) { _putenv_s(name, value ? value : ""); }

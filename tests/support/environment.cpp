/*
 * POSIX version: an empty value stays set, only null removes.
 */
#include "tests/support/environment.h"

#include <cstdlib>

void SetEnvironment(const char* name, const char* value) {
    if (value) setenv(name, value, 1);
    else unsetenv(name);
}

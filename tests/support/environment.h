// Sets (or, with a null value, removes) a variable of this process's environment.
#pragma once

void SetEnvironment(const char* name, const char* value);

// A stand-in module that fails the way the validator must survive. WAVELLE_BROKEN
// names how, and at which selector: "crash:S" dereferences a null pointer, "hang:S"
// never returns. Every other call answers 0 and asks for nothing.
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// The misbehaviour for `selector`: 'c', 'h' or 0.
char Broken(int16_t selector) {
    char value[32];
    const DWORD n = GetEnvironmentVariableA("WAVELLE_BROKEN", value, sizeof value);
    if (n == 0 || n >= sizeof value) return 0;
    const char* colon = std::strchr(value, ':');
    if (!colon || std::atoi(colon + 1) != selector) return 0;
    if (std::strncmp(value, "crash", 5) == 0) return 'c';
    if (std::strncmp(value, "hang", 4) == 0) return 'h';
    return 0;
}

}  // namespace

extern "C" __declspec(dllexport) void ENTRYPOINT1(int16_t selector, void*, intptr_t*, int16_t* result) {
    switch (Broken(selector)) {
    case 'c': *static_cast<volatile int*>(nullptr) = selector; break;
    case 'h':
        for (;;) Sleep(1000);
    default: break;
    }
    *result = 0;
}

// A stand-in filter module for the command-line tests: it inverts the colour
// planes of the filter rectangle in one tile. WAVELLE_FAKE_RESULT="S:C" makes step
// S answer C instead (for instance "2:1": the image is too large at Prepare);
// WAVELLE_FAKE_REQUEST=outside makes Start ask for a row below the image.
// WAVELLE_FAKE_WAIT=stop makes Continue wait until the host's abort test says to
// stop, and answer that the user cancelled: a run that lasts until it is stopped;
// it creates the file WAVELLE_FAKE_WAITING names (a Windows path), if set, once it
// waits.
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "boundary/host_block.h"
#include "boundary/result_codes.h"

namespace {

int16_t ForcedResult(int16_t selector) {
    char value[32];
    const DWORD n = GetEnvironmentVariableA("WAVELLE_FAKE_RESULT", value, sizeof value);
    if (n == 0 || n >= sizeof value) return 0;
    char* colon = std::strchr(value, ':');
    if (!colon || std::atoi(value) != selector) return 0;
    return int16_t(std::atoi(colon + 1));
}

bool AsksOutside() {
    char value[32];
    const DWORD n = GetEnvironmentVariableA("WAVELLE_FAKE_REQUEST", value, sizeof value);
    return n > 0 && n < sizeof value && std::strcmp(value, "outside") == 0;
}

bool WaitsForStop() {
    char value[32];
    const DWORD n = GetEnvironmentVariableA("WAVELLE_FAKE_WAIT", value, sizeof value);
    return n > 0 && n < sizeof value && std::strcmp(value, "stop") == 0;
}

void Start(FilterParamBlock* b) {
    b->inputRect = b->outputRect = b->filterRect;
    if (AsksOutside()) b->inputRect.bottom = int16_t(b->imageRows + 1);
    b->inputFirstPlane = b->outputFirstPlane = 0;
    b->inputLastPlane = b->outputLastPlane = int16_t(b->imagePlanes - 1);
}

void Continue(FilterParamBlock* b) {
    const int planes = b->outputLastPlane - b->outputFirstPlane + 1;
    for (int r = 0; r < b->outputRect.bottom - b->outputRect.top; ++r) {
        uint8_t* row = static_cast<uint8_t*>(b->outputData) + r * b->outputStride;
        for (int i = 0; i < (b->outputRect.right - b->outputRect.left) * planes; ++i) row[i] = uint8_t(255 - row[i]);
    }
    b->inputRect = b->outputRect = b->maskRect = HostRect{0, 0, 0, 0};
}

}  // namespace

extern "C" __declspec(dllexport) void ENTRYPOINT1(int16_t selector, void* block, intptr_t*, int16_t* result) {
    auto* b = static_cast<FilterParamBlock*>(block);
    if (selector == 3) Start(b);
    if (selector == 4 && WaitsForStop()) {
        char waiting[MAX_PATH];
        const DWORD n = GetEnvironmentVariableA("WAVELLE_FAKE_WAITING", waiting, sizeof waiting);
        if (n > 0 && n < sizeof waiting) {
            const HANDLE mark = CreateFileA(waiting, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
            if (mark != INVALID_HANDLE_VALUE) CloseHandle(mark);
        }
        while (!b->abortProc()) Sleep(5);
        *result = resultCancelled;
        return;
    }
    if (selector == 4) Continue(b);
    *result = ForcedResult(selector);
}

// The tick counter: sixtieths of a second since the library started.
#include <chrono>

#include "boundary/support.h"

namespace {
const auto kStart = std::chrono::steady_clock::now();
}

extern "C" int32_t TickCount() {
    const auto elapsed = std::chrono::steady_clock::now() - kStart;
    return int32_t(std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count() * 60 / 1000000);
}

#include "host/session/service_trace.h"

#include <cstdio>
#include <cstdlib>

// Each line is appended and the file closed again, so a reader sees every call
// made so far, also of a process that is still running or was killed.
void TraceLine(const char* line) {
    static const char* const path = std::getenv("WAVELLE_SERVICE_TRACE");
    if (!path || !*path) return;
    if (std::FILE* file = std::fopen(path, "ab")) {
        std::fprintf(file, "%s\n", line);
        std::fclose(file);
    }
}

void TraceAdvanceState(const FilterParamBlock& b) {
    char line[128];
    std::snprintf(line, sizeof line, "advance input %d,%d,%d,%d output %d,%d,%d,%d rate %ld", b.inputRect.top,
                  b.inputRect.left, b.inputRect.bottom, b.inputRect.right, b.outputRect.top, b.outputRect.left,
                  b.outputRect.bottom, b.outputRect.right, static_cast<long>(b.inputRate));
    TraceLine(line);
}

void TraceDisplay(const PixelMapRect& r, int32_t row, int32_t col) {
    char line[96];
    std::snprintf(line, sizeof line, "display %ld,%ld,%ld,%ld at %ld,%ld", static_cast<long>(r.top),
                  static_cast<long>(r.left), static_cast<long>(r.bottom), static_cast<long>(r.right),
                  static_cast<long>(row), static_cast<long>(col));
    TraceLine(line);
}

// PROVISIONAL: a plain floating-point resampler, until the fixed-point one replaces it.
#include <cmath>

#include "boundary/support.h"

namespace {
int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }
}

extern "C" void Interpolate2D(const FilterParamBlock*, const SourcePoint* map, const uint8_t* input,
                              uint8_t* output, int32_t rows, int32_t cols, int32_t inStride,
                              int32_t inPlanes, int32_t outStride, int32_t outPlanes,
                              HostRect inBounds, int32_t, int16_t, int16_t method) {
    const int maxRow = inBounds.bottom - 1, maxCol = inBounds.right - 1;
    auto at = [&](int r, int c) {
        return double(input[Clamp(r, 0, maxRow) * inStride + Clamp(c, 0, maxCol) * inPlanes]);
    };
    for (int32_t y = 0; y < rows; ++y) {
        for (int32_t x = 0; x < cols; ++x) {
            const SourcePoint& p = map[y * cols + x];
            const double r = p.row / 65536.0, c = p.col / 65536.0;
            double v;
            if (method == kInterpNearest) {
                v = at(int(std::floor(r + 0.5)), int(std::floor(c + 0.5)));
            } else {
                const int r0 = int(std::floor(r)), c0 = int(std::floor(c));
                const double fr = r - r0, fc = c - c0;
                v = (at(r0, c0) * (1 - fc) + at(r0, c0 + 1) * fc) * (1 - fr) +
                    (at(r0 + 1, c0) * (1 - fc) + at(r0 + 1, c0 + 1) * fc) * fr;
            }
            output[y * outStride + x * outPlanes] = uint8_t(Clamp(int(std::lround(v)), 0, 255));
        }
    }
}

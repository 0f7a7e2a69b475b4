// A fake filter module for the host's tests: each step runs a hook that the test
// sets, and the entry point records the selectors it was called with.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "boundary/host_block.h"
#include "boundary/result_codes.h"
#include "host/images/image.h"
#include "host/session/session.h"

namespace fake {

struct Module {
    // A hook answers the step's result code.
    std::function<int16_t(FilterParamBlock&)> steps[6];
    std::vector<int16_t> calls;

    Module() { current = this; }
    ~Module() { current = nullptr; }

    std::function<int16_t(FilterParamBlock&)>& operator[](int16_t selector) { return steps[selector]; }

    static void Entry(int16_t selector, void* block, intptr_t*, int16_t* result) {
        Module* m = current;
        m->calls.push_back(selector);
        *result = 0;
        if (selector >= 0 && selector < 6 && m->steps[selector])
            *result = m->steps[selector](*static_cast<FilterParamBlock*>(block));
    }

    static inline Module* current = nullptr;
};

inline void Request(HostRect& field, int16_t top, int16_t left, int16_t bottom, int16_t right) {
    field = HostRect{top, left, bottom, right};
}

// Ends the run: every request empty.
inline int16_t RequestNothing(FilterParamBlock& b) {
    b.inputRect = b.outputRect = b.maskRect = HostRect{0, 0, 0, 0};
    return 0;
}

// Makes the module filter the whole image in one tile, writing `value` into every
// output byte.
inline void FillWholeImage(Module& module, uint8_t value) {
    module[selectorStart] = [](FilterParamBlock& b) {
        b.inputRect = b.outputRect = b.filterRect;
        b.inputLastPlane = b.outputLastPlane = int16_t(b.imagePlanes - 1);
        return int16_t(0);
    };
    module[selectorContinue] = [value](FilterParamBlock& b) {
        for (int r = 0; r < b.outputRect.bottom - b.outputRect.top; ++r)
            std::memset(static_cast<uint8_t*>(b.outputData) + r * b.outputStride, value,
                        size_t((b.outputRect.right - b.outputRect.left) * (b.outputLastPlane + 1)));
        return RequestNothing(b);
    };
}

}  // namespace fake

// The number fields' reading of their text.
#include <cstdlib>

#include "dialog/dialog_state.h"

int16_t ConvertEditText(const char* text, int32_t minimum, int32_t maximum, int32_t* number) {
    if (text[0] == '\0') return kEditNotANumber;
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    // No digit at all leaves end at the start; anything after the digits (a space,
    // a letter) leaves it short of the terminating zero.
    if (end == text || *end != '\0') return kEditNotANumber;
    // A 64-bit long reads what a 32-bit one pins: the same limit either way.
    if (value > INT32_MAX) value = INT32_MAX;
    if (value < INT32_MIN) value = INT32_MIN;
    int16_t status = kEditInRange;
    if (value < minimum) {
        value = minimum;
        status = kEditBelowRange;
    }
    if (value > maximum) {
        value = maximum;
        status = kEditAboveRange;
    }
    *number = int32_t(value);
    return status;
}

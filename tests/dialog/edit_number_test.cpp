// What a number field's text reads as: the conversion a person's typing meets.
#include <gtest/gtest.h>

#include "dialog/dialog_state.h"

namespace {

// Runs ConvertEditText over a table of field texts, each with its own range, and compares the
// returned status and the number left behind. A text that is a number outside the range leaves the
// nearer limit, while one that is not a number leaves the caller's variable untouched.
struct TextCase {
    const char* name;
    const char* text;
    int32_t minimum, maximum;
    int16_t status;
    int32_t number;  // when the status is not kEditNotANumber
};

// With the range 1 to 20, "0" is below and leaves 1. Digits too many for 32 bits still count as
// above or below by their sign, but a trailing letter after them makes the whole text no number,
// so the scan must reach the end.
const TextCase kTexts[] = {
    {"a number inside the range", "42", -100, 100, kEditInRange, 42},
    {"the minimum itself", "-100", -100, 100, kEditInRange, -100},
    {"the maximum itself", "20", 1, 20, kEditInRange, 20},
    {"a lone minus is not a number yet", "-", -100, 100, kEditNotANumber, 0},
    {"a lone plus", "+", -100, 100, kEditNotANumber, 0},
    {"an empty field", "", 1, 20, kEditNotANumber, 0},
    {"only spaces", "   ", 1, 20, kEditNotANumber, 0},
    {"a leading space is skipped", " 7", 1, 20, kEditInRange, 7},
    {"a leading tab is skipped", "\t7", 1, 20, kEditInRange, 7},
    {"one plus sign", "+7", 1, 20, kEditInRange, 7},
    {"two signs", "--7", -100, 100, kEditNotANumber, 0},
    {"a trailing space", "7 ", 1, 20, kEditNotANumber, 0},
    {"a trailing letter", "7a", 1, 20, kEditNotANumber, 0},
    {"a leading letter", "a7", 1, 20, kEditNotANumber, 0},
    {"a decimal point", "7.5", 1, 20, kEditNotANumber, 0},
    {"leading zeros", "007", 1, 20, kEditInRange, 7},
    {"above the range", "150", -100, 100, kEditAboveRange, 100},
    {"below the range", "-150", -100, 100, kEditBelowRange, -100},
    {"zero ridges", "0", 1, 20, kEditBelowRange, 1},
    {"negative ridges", "-3", 1, 20, kEditBelowRange, 1},
    {"a 20-digit number", "12345678901234567890", -100, 100, kEditAboveRange, 100},
    {"a 20-digit negative number", "-12345678901234567890", -100, 100, kEditBelowRange, -100},
    {"just past a 32-bit long", "2147483648", 1, 20, kEditAboveRange, 20},
    {"a 20-digit number with a trailing letter", "12345678901234567890x", -100, 100, kEditNotANumber, 0},
};

TEST(EditText, ReadsAsItsStatusAndTheNumberItLeaves) {
    for (const TextCase& c : kTexts) {
        // Lies outside every range in the table, so finding it afterwards proves that nothing was
        // written.
        int32_t number = 12345;
        EXPECT_EQ(ConvertEditText(c.text, c.minimum, c.maximum, &number), c.status) << c.name;
        EXPECT_EQ(number, c.status == kEditNotANumber ? 12345 : c.number) << c.name;
    }
}

}  // namespace

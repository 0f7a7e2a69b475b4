// The number fields Amount and Ridges: typing takes effect keystroke by keystroke
// while the text is a number inside the range; anything else is corrected when the
// field loses the focus or OK is pressed, with a warning box.
#include <cstdio>
#include <cstring>

#include "boundary/support_dialog_win.h"
#include "dialog/dialog_state_win.h"
#include "engine/engine.h"
#include "params/params.h"
#include "preview/preview_win.h"

namespace {

// Points into currentGlobals, so a write through the result changes the live parameter at once.
// Any other id gives null, which both accessors below test for.
int16_t* ParamOf(int field) {
    switch (field) {
    case IDC_AMOUNT: return &currentGlobals->Amount;
    case IDC_RIDGES: return &currentGlobals->Ridges;
    default: return nullptr;
    }
}

// Reads 0 for an id without a parameter, as GetParamForEdit then writes nothing.
int16_t CurrentValue(int field) {
    int16_t value = 0;
    GetParamForEdit(field, &value);
    return value;
}

void SetFieldText(HWND dialog, int field, int32_t value, bool repaint) {
    // TRUE makes the control show the value as signed, so a negative number survives the cast to
    // UINT.
    SetDlgItemInt(dialog, field, UINT(value), TRUE);
    if (repaint) UpdateWindow(GetDlgItem(dialog, field));
}

void SetSliderOf(HWND dialog, int slider, int32_t position) {
    SetSliderPos(GetDlgItem(dialog, slider), position, 1);
}

// Messages only once the dialog is set up, and never while the user presses Cancel.
bool MessagesWanted() { return dialogState.setupDone && !dialogState.cancelTargeted; }

// A value that took effect: the diagram and the preview follow it.
void ApplyValue(HWND dialog) {
    DrawStyleDiagram(dialog);
    RefreshPreview(dialog);
}

// Appends what fits of `text`, always leaving the buffer terminated.
void Append(char* buffer, size_t size, const char* text) {
    const size_t used = std::strlen(buffer);
    // The size passed is the room left, terminator included: with 499 of 500 bytes used it is 1,
    // and only the zero is written.
    std::snprintf(buffer + used, size - used, "%s", text);
}

// The limits are int16_t, so a number clamped to them fits the int16_t casts the callers make.
// Text that is not a number leaves *number as it was.
int16_t ReadField(HWND dialog, int field, int32_t* number) {
    int16_t minimum = 0, maximum = 0;
    GetEditLimits(field, &minimum, &maximum);
    return ReadEditInteger(dialog, field, minimum, maximum, number);
}

// Only the box is suppressed here; callers have already put the field right.
void WarnAbout(HWND dialog, int field, int16_t status) {
    if (!MessagesWanted()) return;
    int16_t minimum = 0, maximum = 0;
    GetEditLimits(field, &minimum, &maximum);
    ShowRangeMessage(dialog, status, minimum, maximum);
}

// Brings text, parameter and slider back into agreement. With limits of 0 to 100, say, "250"
// becomes 100 in all three, while "abc" brings back the parameter's present value.
void OnFocusLoss(HWND dialog, int field, int slider) {
    // The press that took the focus went to OK, Cancel, "+" or "-": the text stays as typed for
    // now.
    if (win32sHost && dialogState.buttonPressPending) return;
    int32_t number = 0;
    const int16_t status = ReadField(dialog, field, &number);
    if (status == kEditNotANumber) {
        // The failed reading left number at 0, and the slider is set from it below.
        number = CurrentValue(field);
        SetFieldText(dialog, field, number, false);
        WarnAbout(dialog, field, status);
    } else if (status != kEditInRange) {
        SetParamForEdit(field, int16_t(number), false);
        SetFieldText(dialog, field, number, false);
        ApplyValue(dialog);
        // Typing normally stored the value already; comparing first spares a redraw each time the
        // focus moves on.
        WarnAbout(dialog, field, status);
    } else if (number != CurrentValue(field)) {
        SetParamForEdit(field, int16_t(number), false);
        ApplyValue(dialog);
    }
    SetSliderOf(dialog, slider, number);
}

void OnUserChange(HWND dialog, int field, int slider) {
    // Cleared after each keystroke, so that a later EN_CHANGE caused by SetFieldText is not taken
    // for typing by IsUserChange.
    SendDlgItemMessageA(dialog, field, EM_SETMODIFY, FALSE, 0);
    int32_t number = 0;
    if (ReadField(dialog, field, &number) != kEditInRange) {
        // The text stays as typed until the focus leaves the field or OK is pressed.
        FocusEdit(dialog, field);
        return;
    }
    // An edit that leaves the number the same, such as "05" for "5", moves and redraws nothing.
    if (!SetParamForEdit(field, int16_t(number), true)) return;
    SetSliderOf(dialog, slider, number);
    ApplyValue(dialog);
}

}  // namespace

void GetEditLimits(int field, int16_t* minimum, int16_t* maximum) {
    switch (field) {
    case IDC_AMOUNT:
        *minimum = kAmountMin;
        *maximum = kAmountMax;
        break;
    case IDC_RIDGES:
        *minimum = kRidgesMin;
        *maximum = kRidgesMax;
        break;
    default: break;
    }
}

void GetParamForEdit(int field, int16_t* value) {
    if (const int16_t* param = ParamOf(field)) *value = *param;
}

// Returns whether the parameter was written. The value is not checked against the limits, so
// callers pass one already clamped.
bool SetParamForEdit(int field, int16_t value, bool onlyIfDifferent) {
    int16_t* param = ParamOf(field);
    if (!param || (onlyIfDifferent && *param == value)) return false;
    *param = value;
    return true;
}

int SliderForEdit(int field) {
    switch (field) {
    case IDC_AMOUNT: return IDC_AMOUNT_SLIDER;
    case IDC_RIDGES: return IDC_RIDGES_SLIDER;
    default: return 0;
    }
}

// EN_CHANGE also arrives when the program sets the text; the control's modify flag tells the
// user's edits apart.
bool IsUserChange(HWND dialog, WPARAM wparam) {
    if (HIWORD(wparam) != EN_CHANGE) return false;
    const int field = int16_t(LOWORD(wparam));
    return SendDlgItemMessageA(dialog, field, EM_GETMODIFY, 0, 0) != 0;
}

bool IsFocusLoss(HWND, WPARAM wparam) { return HIWORD(wparam) == EN_KILLFOCUS; }

void FocusEdit(HWND dialog, int field) { SetFocus(GetDlgItem(dialog, field)); }

// Longer text is cut to the buffer, so only its first 31 characters are converted.
int16_t ReadEditInteger(HWND dialog, int field, int32_t minimum, int32_t maximum, int32_t* number) {
    char text[kEditTextChars + 1] = "";
    GetDlgItemTextA(dialog, field, text, sizeof text);
    return ConvertEditText(text, minimum, maximum, number);
}

void HandleEditCommand(HWND dialog, WPARAM wparam, LPARAM, int field, int slider) {
    if (IsFocusLoss(dialog, wparam))
        OnFocusLoss(dialog, field, slider);
    else if (IsUserChange(dialog, wparam))
        OnUserChange(dialog, field, slider);
}

// Corrects like OnFocusLoss, but repaints the text at once, before the box opens. The status
// describes the text as found, so a field just corrected still counts as invalid. A number in
// range is not stored here: OnUserChange did that as it was typed.
int16_t ValidateEdit(HWND dialog, int field) {
    int32_t number = 0;
    const int16_t status = ReadField(dialog, field, &number);
    if (status == kEditNotANumber) {
        number = CurrentValue(field);
        SetFieldText(dialog, field, number, true);
        WarnAbout(dialog, field, status);
    } else if (status != kEditInRange) {
        SetParamForEdit(field, int16_t(number), false);
        SetFieldText(dialog, field, number, true);
        ApplyValue(dialog);
        WarnAbout(dialog, field, status);
    }
    if (status != kEditInRange) SetSliderOf(dialog, SliderForEdit(field), number);
    return status;
}

int16_t ValidateEdits(HWND dialog) {
    // Both, always: each invalid field shows its own message.
    const int16_t amount = ValidateEdit(dialog, IDC_AMOUNT);
    const int16_t ridges = ValidateEdit(dialog, IDC_RIDGES);
    return amount == kEditInRange && ridges == kEditInRange ? 0 : 1;
}

void ShowRangeMessage(HWND owner, int16_t status, int16_t minimum, int16_t maximum) {
    const HINSTANCE instance = ModuleInstance();
    char message[500] = "";
    char format[249];
    const bool firstLoaded = LoadStringA(instance, IDS_INTEGER_RANGE, format, sizeof format) > 0;
    // The string from the table serves as the format and must take two ints, minimum first.
    if (firstLoaded) std::snprintf(message, sizeof message, format, int(minimum), int(maximum));
    Append(message, sizeof message, "\n");
    char second[256];
    // Matches what the callers did: text that is no number went back to the parameter's value, a
    // number out of range to the nearer limit.
    const UINT secondString = status == kEditNotANumber ? IDS_LAST_GOOD_VALUE : IDS_CLOSEST_VALUE;
    if (firstLoaded && LoadStringA(instance, secondString, second, sizeof second) > 0)
        Append(message, sizeof message, second);
    char caption[256];
    if (LoadStringA(instance, IDS_FILTER_NAME, caption, sizeof caption) <= 0) lstrcpyA(caption, "Warning");
    MessageBoxA(owner, message, caption, MB_ICONHAND | MB_TASKMODAL);
}

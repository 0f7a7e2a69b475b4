// The "+" and "-" presses on the dialog: the zoom step, then its label, buttons
// and focus.
#include "preview/preview_win.h"

namespace {

// Any value but In, None included, yields the zoom-out button, so callers rule out None first.
HWND ButtonWindow(HWND dialog, ZoomButton button) {
    return GetDlgItem(dialog, button == ZoomButton::In ? IDC_ZOOM_IN : IDC_ZOOM_OUT);
}

void ApplyZoomControls(HWND dialog, const ZoomControls& controls) {
    if (controls.disable != ZoomButton::None) EnableWindow(ButtonWindow(dialog, controls.disable), FALSE);
    // Windows gives no focus to a disabled window, and enabling comes last, so this button must
    // already be enabled here.
    if (controls.focus != ZoomButton::None) SetFocus(ButtonWindow(dialog, controls.focus));
    if (controls.relabel) {
        char text[16];
        FormatZoomLabel(text, sizeof text);
        SetDlgItemTextA(dialog, IDC_ZOOM_LABEL, text);
    }
    if (controls.enable != ZoomButton::None) EnableWindow(ButtonWindow(dialog, controls.enable), TRUE);
}

}  // namespace

// The step is taken while the argument is evaluated, so the label is formatted after it.
void ZoomIn(HWND dialog) { ApplyZoomControls(dialog, StepZoomIn()); }

void ZoomOut(HWND dialog) { ApplyZoomControls(dialog, StepZoomOut()); }

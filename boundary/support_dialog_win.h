// The support library's dialog operations (PLUGIN.dll, Windows build only): the
// slider control, window helpers and the About box procedure. Called on the
// dialog's thread.
#pragma once

#include <windows.h>

#include <cstdint>

#include "boundary/support.h"

// A slider's notification codes, and the name its message is registered under.
constexpr uint16_t kSliderDragged = 0x7FFB;  // the knob moves with the pointer
constexpr uint16_t kSliderSettled = 0x7FFC;  // a gesture ended
inline constexpr char kSliderMessageName[] = "WavelleSliderNotify";

extern "C" {

// Registers the window class "slider" for `instance` (class names match without
// regard to case) and stores in *message the registered message with which a
// slider notifies its parent:
//   SendMessage(parent, *message, MAKEWPARAM(id, 0), MAKELPARAM(position, code))
// with code kSliderDragged while the knob is dragged and kSliderSettled when a
// gesture ends. The message is registered under kSliderMessageName, so another
// program can send what a slider would. Non-zero on success. May be called again
// after UnRegisterSlider.
SUPPORT_API int32_t RegisterSlider(HINSTANCE instance, uint32_t* message);
SUPPORT_API void UnRegisterSlider(HINSTANCE instance);
// Sets the range (taken in order when min > max); never notifies.
SUPPORT_API void SetSliderRange(HWND slider, int32_t min, int32_t max);
// Moves the knob, clamped to the range; redraws at once when redraw is non-zero;
// never notifies.
SUPPORT_API void SetSliderPos(HWND slider, int32_t position, int32_t redraw);
// Centres the dialog on its visible owner, else on the screen's work area; never
// partly off screen.
SUPPORT_API void CentreDialog(HWND dialog);
// The control's rectangle in the dialog's client coordinates.
SUPPORT_API void GetDlgItemRect(HWND dialog, int32_t id, RECT* rect);
// Lets other work run; dispatches nothing to the calling dialog.
SUPPORT_API void DoYield(int32_t reserved);
// The About box's dialog procedure: centres the box and ends it on a click,
// Enter, Escape, Space or the close command.
SUPPORT_API INT_PTR CALLBACK AboutDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

}  // extern "C"

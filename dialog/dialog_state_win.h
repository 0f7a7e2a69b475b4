// The settings dialog's module-level state and its window-side operations. All run
// on the host's thread that calls the module, inside the dialog's modal loop.
#pragma once

#include <windows.h>

#include <cstdint>

#include "dialog/dialog_state.h"
#include "resources/resource_ids.h"

// The preview's 25-millisecond timer.
constexpr UINT_PTR kPreviewTimer = 0;
constexpr UINT kPreviewTimerPeriod = 25;

constexpr int kStyleNameBytes = 500;

struct DialogState {
    HWND dialogWindow;       // set at each activation, cleared with the hook
    HWND ownerWindow;        // the host's window, or none
    uint32_t sliderMessage;  // registered by RegisterSlider for each run
    HHOOK messageHook;
    uint8_t resetMode;          // Alt is held: Cancel reads "Reset" and resets
    uint8_t buttonPressPending; // the last noted press went to OK, Cancel, "+" or "-"
    uint8_t setupDone;          // the first set-up has finished (never cleared)
    uint8_t cancelTargeted;     // the last message of the loop went to Cancel
    HBRUSH backgroundBrush;     // button face, while the dialog runs on the 95 family
    HFONT minusFont;            // the "-" button's heavy font
    HDC diagramDC;              // the diagram's off-screen surface, 129 x 129
    HBITMAP diagramBitmap;
    HBITMAP diagramKeptBitmap;  // the bitmap diagramBitmap replaced in diagramDC
    HCURSOR arrowCursor;        // shown by the dialog and the preview; loaded cursors
    HCURSOR handCursor;         // are shared, so these hold nothing to release
    HWND zoomLabelWindow;       // the zoom label, which holds the preview's busy line
    char styleNameBuffer[kStyleNameBytes];
    int16_t styleBeforeList;    // the style in effect when the style list last opened
    uint8_t styleListCancelled; // the open list was closed with no choice
    // Ctl3dSubclassDlgEx while the 3-D control library is loaded, else none.
    BOOL(WINAPI* ctl3dSubclassDlg)(HWND dialog, DWORD flags);
};

extern DialogState dialogState;

inline HINSTANCE ModuleInstance() { return static_cast<HINSTANCE>(moduleInstance); }

// --- Runner ----------------------------------------------------------------------------
// The "Preview" window class for the module instance: 0 registered, 1 failed.
int16_t RegisterPreviewClass(HINSTANCE instance);
void UnregisterPreviewClass(HINSTANCE instance);
void InstallMessageHook();
void RemoveMessageHook();
LRESULT CALLBACK DialogMessageHook(int code, WPARAM wparam, LPARAM lparam);
void LoadDialogCursors();
// Each sets one flag from the window the message goes to.
void NoteButtonPress(const MSG* message);
void NoteCancelTarget(const MSG* message);

// --- Procedure ---------------------------------------------------------------------------
extern "C" INT_PTR CALLBACK ParamDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
void HandleSliderNotify(HWND dialog, WPARAM wparam, LPARAM lparam, int field);
void ZoomInButton(HWND dialog);
void ZoomOutButton(HWND dialog);
void ResetParameters(HWND dialog);
// true: makes the diagram's surface and places its area; false: destroys it.
void SetupDiagramSurface(HWND dialog, bool create);
void ReleaseDialogResources();
// Fills the client area of `window` with `colour`, which becomes the background
// colour of `dc`; the preview's painting uses it too.
void FillClientColor(HWND window, HDC dc, COLORREF colour);
// Marks the preview stale, rebuilds its tables and has it repaint.
void RefreshPreview(HWND dialog);

// --- Number fields ---------------------------------------------------------------------
void HandleEditCommand(HWND dialog, WPARAM wparam, LPARAM lparam, int field, int slider);
// 0 when both fields hold numbers inside their ranges, 1 otherwise.
int16_t ValidateEdits(HWND dialog);
int16_t ValidateEdit(HWND dialog, int field);
int16_t ReadEditInteger(HWND dialog, int field, int32_t minimum, int32_t maximum, int32_t* number);
void GetEditLimits(int field, int16_t* minimum, int16_t* maximum);
void GetParamForEdit(int field, int16_t* value);
bool SetParamForEdit(int field, int16_t value, bool onlyIfDifferent);
int SliderForEdit(int field);
bool IsUserChange(HWND dialog, WPARAM wparam);
bool IsFocusLoss(HWND dialog, WPARAM wparam);
void FocusEdit(HWND dialog, int field);
void ShowRangeMessage(HWND owner, int16_t status, int16_t minimum, int16_t maximum);

// --- Style diagram ---------------------------------------------------------------------
void DrawStyleDiagram(HWND dialog);

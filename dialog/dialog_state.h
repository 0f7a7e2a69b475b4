// The settings dialog and the About box, as the rest of the module sees them, and
// the dialog's portable parts: the number fields' conversion and the style diagram.
// The dialog's own state and window-side operations are in dialog_state_win.h.
#pragma once

#include <cstdint>

#include "boundary/filter_globals.h"

// Shows the settings dialog on the host's thread and returns its result: 0 OK,
// resultCancelled, resultOutOfMemory, resultDialogFailed or resultStopped.
int16_t RunParamDialog();
// Shows the About box for the About call whose block is globals->hostBlock.
void ShowAboutBox(FilterGlobals* globals);

// --- Number fields -------------------------------------------------------------------

// Status of a number field's reading.
constexpr int16_t kEditInRange = 1;
constexpr int16_t kEditNotANumber = 0;
constexpr int16_t kEditBelowRange = -1;  // replaced by the minimum
constexpr int16_t kEditAboveRange = -2;  // replaced by the maximum

// Longest text a field's reading takes, without the terminating zero.
constexpr int32_t kEditTextChars = 31;

// Reads a field's text as a base-10 long: leading white space and one sign are
// allowed, nothing may follow the digits. An empty text, a text without digits or
// with anything after them is not a number (*number untouched); otherwise *number
// is the value clamped to minimum..maximum and the status says whether it was.
// A value beyond the range of a 32-bit long is read as that long's limit.
int16_t ConvertEditText(const char* text, int32_t minimum, int32_t maximum, int32_t* number);

// --- Style diagram -------------------------------------------------------------------

// The diagram is a square picture of kDiagramSide pixels, centre (64, 64).
constexpr int32_t kDiagramSide = 129;
constexpr int32_t kDiagramCentre = 64;
constexpr int32_t kDiagramProfileEntries = 101;

// The profile of the current Type along the picture's radius, into diagramProfile
// (Types 1 and 2) or diagramSin and diagramCos (Type 0); other Types write nothing.
void BuildDiagramProfile(FilterGlobals* globals);

// One line segment of the picture, from (x0, y0) to (x1, y1); the end point is the
// next segment's start where a polyline goes on.
struct DiagramSegment {
    uint8_t x0, y0, x1, y1;
};
// Most segments a picture has: the "Pond ripples" grid at a step of 1 pixel.
constexpr int32_t kMostDiagramSegments = 3840;

// The segments of the current Type's picture, in drawing order, from the profile
// BuildDiagramProfile left; returns their number (0 for a Type without picture).
// `segments` holds kMostDiagramSegments.
int32_t DiagramSegments(FilterGlobals* globals, DiagramSegment* segments);

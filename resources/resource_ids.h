// The ids of the module's resources, the one place they are numbered: the
// resource script, the dialog and the preview, the reference host's bench and
// validator (which drive the dialog) all include this header, and the window
// tests' scripts read the same values from a file the build writes from it.
// Macros, since the resource compiler reads no other definition.
#pragma once

// The property list, where a host looks for it.
#define IDR_PROPERTY_LIST 16250

// The dialog templates.
#define IDD_SETTINGS 101
#define IDD_ABOUT 102

// The settings dialog's controls (beside the system's IDOK and IDCANCEL).
#define IDC_ZOOM_IN 1000
#define IDC_ZOOM_OUT 1001
#define IDC_AMOUNT 1003
#define IDC_AMOUNT_SLIDER 1004
#define IDC_RIDGES 1005
#define IDC_RIDGES_SLIDER 1006
#define IDC_PREVIEW 1009
#define IDC_ZOOM_LABEL 1010          // the zoom label, which holds the busy line
#define IDC_AMOUNT_LABEL 1011
#define IDC_RIDGES_LABEL 1012
#define IDC_STYLE_LABEL 1014
#define IDC_STYLE_LIST 1016
#define IDC_PREVIEW_FRAME 1029
#define IDC_DIAGRAM 1030             // the style diagram's area

// The preview's notices: each the first of three consecutive lines.
#define IDS_MEMORY_NOTICE 326        // "Insufficient" / "free" / "memory."
#define IDS_DISPLAY_PROC_NOTICE 329  // "Need" / "Host" / "DisplayProc"
#define IDS_ADVANCE_STATE_NOTICE 332 // "Need" / "Host" / "AdvanceStateProc"
#define IDS_HOST_FAILURE_NOTICE 335  // "Host" / "AdvanceStateProc" / "failure"

// The number fields' range message and its caption.
#define IDS_INTEGER_RANGE 400        // "An integer between %d and %d is required."
#define IDS_NUMBER_RANGE 401
#define IDS_CLOSEST_VALUE 402
#define IDS_LAST_GOOD_VALUE 403
#define IDS_FILTER_NAME 1000

// The style list: one name a style in the order of Type, then the end mark "0".
#define IDS_STYLE_AROUND_CENTER 1001
#define IDS_STYLE_OUT_FROM_CENTER 1002
#define IDS_STYLE_POND_RIPPLES 1003
#define IDS_STYLE_LIST_END 1004

// The Cancel button's label, and its label while Alt is held.
#define IDS_CANCEL_LABEL 19001
#define IDS_RESET_LABEL 19002

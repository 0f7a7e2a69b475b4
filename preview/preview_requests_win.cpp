// The preview's host requests as the dialog sees them: a cancel the host reports
// during a request ends the dialog as Cancel does.
#include "preview/preview_win.h"

int16_t NoteHostCancel(HWND dialog, int16_t status) {
    // Posted, not sent: the paint in progress unwinds before the dialog ends.
    if (status == kPreviewInterrupted && currentGlobals->resultCode == resultCancelled)
        PostMessageA(dialog, kHostCancelMessage, 0, 0);
    return status;
}

int16_t BuildProxy(HWND dialog) {
    return previewState.zoomIn > 1 ? BuildMagnifiedProxy(dialog) : BuildReducedProxy(dialog);
}

int16_t BuildReducedProxy(HWND dialog) { return NoteHostCancel(dialog, FetchReducedProxy()); }

int16_t BuildMagnifiedProxy(HWND dialog) { return NoteHostCancel(dialog, FetchMagnifiedProxy()); }

int16_t RenderPreview(HWND dialog) {
    return previewState.zoomIn == 1 ? RenderReduced(dialog) : RenderMagnified(dialog);
}

int16_t RenderReduced(HWND dialog) { return NoteHostCancel(dialog, RenderReducedView()); }

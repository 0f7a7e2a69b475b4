// The dialog's 25-millisecond timer: it resumes a magnified render that gave way
// to the user, once no press on OK, Cancel, "+" or "-" is waiting to be handled.
#include "dialog/dialog_state_win.h"
#include "engine/engine.h"
#include "preview/preview_win.h"

extern "C" void CALLBACK TimerFuncProc(HWND, UINT, UINT_PTR, DWORD) {
    const PreviewState& p = previewState;
    if (!p.previewDirty || !p.renderInterrupted || dialogState.buttonPressPending) return;
    RebuildForPreview();
    UpdatePreview(dialogState.dialogWindow);
    ToggleBusyIndicator(true);
}

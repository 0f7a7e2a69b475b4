// The dialog's 25-millisecond timer: it resumes a magnified render that gave way
// to the user, once no press on OK, Cancel, "+" or "-" is waiting to be handled.
#include "dialog/dialog_state_win.h"
#include "engine/engine.h"
#include "preview/preview_win.h"

namespace {

// Either mouse button down, as of the messages the thread has taken so far (both,
// since with swapped buttons wine still reports the left-hand one's presses).
bool PressHeld() {
    return (GetKeyState(VK_LBUTTON) & 0x8000) != 0 || (GetKeyState(VK_RBUTTON) & 0x8000) != 0;
}

// A noted press on a button holds the render back until the button's command has
// been handled, and the command clears the note. A press that ended in no command
// (slid off the button before the release) has nothing left to handle once its
// button is up: the note goes, and the render resumes.
bool ButtonPressWaiting() {
    if (!dialogState.buttonPressPending) return false;
    if (PressHeld()) return true;
    dialogState.buttonPressPending = false;
    return false;
}

}  // namespace

extern "C" void CALLBACK TimerFuncProc(HWND, UINT, UINT_PTR, DWORD) {
    const PreviewState& p = previewState;
    if (!p.previewDirty || !p.renderInterrupted || ButtonPressWaiting()) return;
    RebuildForPreview();
    UpdatePreview(dialogState.dialogWindow);
    ToggleBusyIndicator(true);
}

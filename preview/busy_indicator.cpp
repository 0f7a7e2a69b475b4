// The busy line's state: blinked while a preview is computed (also by worker 0 of
// the engine, which runs on the dialog's thread), erased after every paint.
#include "preview/preview_state.h"

void (*busyLineDrawer)(bool black) = nullptr;

void ToggleBusyIndicator(bool erase) {
    PreviewState& p = previewState;
    const bool black = !erase && !p.busyLineShown;
    if (busyLineDrawer) busyLineDrawer(black);
    p.busyLineShown = black;
}

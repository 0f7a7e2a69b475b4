// Stand-ins for the magnified render and the drag while the preview has neither:
// no view is ever magnified, and a press on the preview pans nothing.
#include "preview/preview_win.h"

int16_t RenderMagnified(HWND) { return kPreviewDone; }

void DragPreview(HWND) {}

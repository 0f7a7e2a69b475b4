// The busy line belongs to the preview window; without one there is nothing to draw.
#include "preview/preview_state.h"

void ToggleBusyIndicator(bool) {}

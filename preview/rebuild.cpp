// The engine's requests and tables for the zoom the preview shows.
#include "engine/engine.h"
#include "preview/preview_state.h"

void RebuildForPreview() { RebuildForZoom(currentGlobals, previewState.zoomIn, previewState.zoomOut); }

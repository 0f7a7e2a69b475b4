// The preview's module-level state: availability flags, the preview area, the zoom,
// the visible part of the image and the proxy buffers. One dialog at a time; every
// field lives as long as the loaded module and is touched only on the dialog's
// thread (and by the busy-line blink of worker 0).
#pragma once

#include <cstdint>

#include "boundary/filter_globals.h"

// Four int32 in the order of HostRect, in image coordinates.
struct ImageRect {
    int32_t top;
    int32_t left;
    int32_t bottom;
    int32_t right;
};

// A window rectangle in the system's order.
struct WindowRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

struct PreviewState {
    // Availability: true when the module loads; only ever cleared.
    uint8_t previewOn;
    uint8_t transparencyOK;
    uint8_t layerMasksOK;
    uint8_t invertedMasksOK;
    uint8_t spareImageOK;
    uint8_t spareTransparencyOK;
    uint8_t spareLayerMasksOK;
    uint8_t spareInvertedMasksOK;

    uint8_t renderInterrupted;
    uint8_t outOfMemory;
    uint8_t hostFailed;
    uint8_t busyLineShown;
    uint8_t needsSetup;
    uint8_t setupOK;
    uint8_t previewDirty;
    uint8_t dragging;

    int16_t displayPlanes;
    int16_t areaWidth;
    int16_t areaHeight;
    int16_t bufferRowBytes;
    int16_t proxyWidth;
    int16_t proxyHeight;
    int16_t proxyRowBytes;
    int16_t shownWidth;
    int16_t shownHeight;
    int16_t prevRowBytes;

    int32_t maxZoomOut;
    int32_t maxZoomIn;
    int32_t bufferBytes;
    int32_t planeBytes;
    int32_t zoomIn;   // screen pixels per image pixel
    int32_t zoomOut;  // image pixels per screen pixel
    int32_t shownZoomIn;

    ImageRect viewRect;
    ImageRect filterView;

    uint8_t* proxyImage;
    uint8_t* proxyTransparency;
    uint8_t** proxyLayerMasks;
    uint8_t** proxyInvertedMasks;
    uint8_t* spareImage;
    uint8_t* spareTransparency;
    uint8_t** spareLayerMasks;
    uint8_t** spareInvertedMasks;

    WindowRect frameRect;
};

extern PreviewState previewState;

// Colour bytes per proxy pixel for the host's image mode.
int16_t CountDisplayPlanes();
// Called by Prepare when the dialog is to be shown: adds the preview's estimate to
// memoryRequest, or turns the preview off (or reports -108) when memory is short.
void ReservePreviewMemory();
// Blinks (erase false) or erases (erase true) the busy line under the zoom label.
// May be called from worker 0 of the pool while the preview is computed.
void ToggleBusyIndicator(bool erase);

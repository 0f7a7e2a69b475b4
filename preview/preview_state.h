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
// The layer's transparency and mask planes travel with the colour planes: the host
// leaves them to the module and has at least one of them.
bool LayerExtrasInPlay(const FilterParamBlock* block);
// Called by Prepare when the dialog is to be shown: adds the preview's estimate to
// memoryRequest, or turns the preview off (or reports -108) when memory is short.
void ReservePreviewMemory();
// --- Layout and buffers (the portable steps; the window side is in preview_win.h) ---

// The margin added to the area in both directions: a magnified proxy is at most
// this many pixels wider and taller than the area.
constexpr int32_t kMaxZoomIn = 16;

// How SetProxySize derives the proxy from viewRect.
enum class ProxyMode { Reduced, Magnified };

// maxZoomIn 16; maxZoomOut one more than the times the area fits into the image
// along its longer relative side.
void SetZoomLimits();
// Writes into `rect` a view of width x height image pixels centred on (x, y),
// shifted (not shrunk) to stay inside the image, shrunk only where the image is
// smaller, and cut to whole multiples of zoomOut.
void PlaceViewRect(int32_t x, int32_t y, int32_t width, int32_t height, ImageRect* rect);
// proxyWidth, proxyHeight and proxyRowBytes for viewRect at the current zoom;
// prevRowBytes keeps the stride they replace.
void SetProxySize(ProxyMode mode);
// The first step of the buffer setup: 100%, dirty, not dragging.
void ResetPreviewView();
// Sizes and allocates the proxy and spare buffers for the measured area. False
// when the main buffer cannot be had: previewOn and setupOK are then cleared.
// Any other failure only clears its own flag.
bool AllocatePreviewBuffers();
// The last steps of the buffer setup: zoom limits, the view centred on the filter
// rectangle at 100%, the proxy size, and needsSetup cleared.
void PlaceFirstView();
// Frees every buffer and nulls its pointer; may run any number of times.
void FreePreviewBuffers();

// Blinks (erase false) or erases (erase true) the busy line under the zoom label.
// May be called from worker 0 of the pool while the preview is computed.
void ToggleBusyIndicator(bool erase);

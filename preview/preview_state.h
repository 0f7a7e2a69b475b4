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

// Preview status of the fetching and rendering operations.
constexpr int16_t kPreviewDone = 1;
constexpr int16_t kPreviewFailed = 0;       // the preview turns itself off
constexpr int16_t kPreviewInterrupted = -1; // the update ends and is repeated later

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

// --- Proxy and render copies ----------------------------------------------------

// The plane ranges of every preview request: the colour planes, and the layer's
// extras after them when the module carries them.
void RequestPreviewPlanes(FilterParamBlock* block, int16_t displayPlanes);
// The host's input for a reduced view (sampled at zoomOut) into the proxy buffers:
// proxyHeight rows of proxyWidth pixels, each plane packed.
void CopyReducedInput();
// One image row of the host's input (pixels nIn bytes apart) into zoomIn proxy rows
// of proxyRowBytes, each pixel repeated zoomIn times; its transparency byte (at
// offset displayPlanes) likewise into zoomIn rows of `transparencyRow` unless that
// is null.
void ScaleProxyRow(const uint8_t* source, uint8_t* proxyRow, uint8_t* transparencyRow,
                   int32_t zoomIn, int32_t proxyRowBytes, int32_t displayPlanes, int32_t nIn);
// The same for mask plane `planeIndex` (counted after the transparency planes)
// into zoomIn rows of `maskRow`, proxyRowBytes / displayPlanes bytes each.
void ScaleMaskRow(const uint8_t* source, uint8_t* maskRow, int32_t planeIndex, int32_t zoomIn,
                  int32_t proxyRowBytes, int32_t displayPlanes, int32_t nIn);
// Each of `count` destination bytes becomes (255 - m) x d / 255 + m x s / 255,
// each product rounded to the nearest integer, m the one byte at `mask`.
void BlendBytes(uint8_t* dest, const uint8_t* source, const uint8_t* mask, int16_t count);
// The engine's output for filterView at zoomOut into the proxy buffers, blended
// through the selection when the host has one and leaves the blending to us.
void CopyFilteredProxy();

// --- Host requests of the preview (the window side adds the dialog's reaction) ---

// `rect` at the host's sampling by z: near edges rounded down, far edges up.
HostRect ReduceRect(const ImageRect& rect, int32_t z);
// Calls the host's advanceStateProc (its answer goes into resultCode) and turns
// the answer into a preview status: 0 done; -128, the user's cancel, interrupted;
// -108 sets outOfMemory, any other answer hostFailed, and both fail.
int16_t AskHostForPreview();
// The unfiltered proxy of viewRect: a reduced view in one request at rate
// zoomOut, a magnified one an image row per request, replicated zoomIn times.
int16_t FetchReducedProxy();
int16_t FetchMagnifiedProxy();
// The filtered reduced view: one request at rate zoomOut for the filter rectangle
// with filterView as output, one pass of the engine, and the copy into the proxy.
int16_t RenderReducedView();

// Blinks (erase false) or erases (erase true) the busy line under the zoom label.
// May be called from worker 0 of the pool while the preview is computed.
void ToggleBusyIndicator(bool erase);

// The preview's module-level state: availability flags, the preview area, the zoom,
// the visible part of the image and the proxy buffers. One dialog at a time; every
// field lives as long as the loaded module and is touched only on the dialog's
// thread (and by the busy-line blink of worker 0).
#pragma once

#include <cstddef>
#include <cstdint>

#include "boundary/filter_globals.h"

// Four int32 in the order of HostRect, in image coordinates.
struct ImageRect {
    int32_t top;
    int32_t left;
    int32_t bottom;
    int32_t right;
};

// The sides of either rectangle, and whether one holds no pixel.
inline int32_t Width(const ImageRect& r) { return r.right - r.left; }
inline int32_t Height(const ImageRect& r) { return r.bottom - r.top; }
inline int32_t Width(const HostRect& r) { return r.right - r.left; }
inline int32_t Height(const HostRect& r) { return r.bottom - r.top; }
inline bool IsEmpty(const ImageRect& r) { return r.bottom <= r.top || r.right <= r.left; }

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
// Where the extras sit in a pixel the host delivers, in the order requested: after
// the `colour` colour planes the transparency plane when there is one, then the
// layer masks, then the inverted masks. Every copy into the proxy's extra planes,
// reduced or magnified, from the input or the output, takes its bytes from here.
struct ExtraPlanes {
    int32_t transparency;  // the transparency plane's byte, where there is one
    int32_t layerMask;     // layer mask 0's byte: mask k at layerMask + k
    int32_t invertedMask;  // inverted mask 0's byte: mask k at invertedMask + k
};
inline ExtraPlanes ExtraPlanesAfter(int32_t colour, int32_t transparencyPlanes, int32_t layerMasks) {
    return ExtraPlanes{colour, colour + transparencyPlanes, colour + transparencyPlanes + layerMasks};
}
// ... of an input pixel, and of an output pixel, as the block announces them.
inline ExtraPlanes InputExtraPlanes(const FilterParamBlock* block, int32_t colour) {
    return ExtraPlanesAfter(colour, block->inputTransparencyPlanes, block->inputLayerMasks);
}
inline ExtraPlanes OutputExtraPlanes(const FilterParamBlock* block, int32_t colour) {
    return ExtraPlanesAfter(colour, block->outputTransparencyPlanes, block->outputLayerMasks);
}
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

// Blinks (erase false): draws the busy line under the zoom label black when it is
// not shown and in the face colour when it is; erases it (erase true) always.
// May be called from worker 0 of the pool while the preview is computed.
void ToggleBusyIndicator(bool erase);
// Draws the busy line black (true) or in the face colour (false); set by the
// window side when the dialog's layout is taken, null while there is no line.
extern void (*busyLineDrawer)(bool black);

// --- Zoom, pan and the magnified render (the portable steps) ----------------------

// The label's percentage of a zoom: zoomIn x 100 / zoomOut, truncated.
int32_t ZoomPercent(int32_t zoomIn, int32_t zoomOut);
// The label text of the current zoom, "%d%%".
void FormatZoomLabel(char* text, size_t size);
// The view size of the current zoom in image pixels: a reduced view takes the
// area times zoomOut (at most the image); a magnified one one image pixel more
// than the area holds, so that its proxy covers the whole area.
void ZoomedViewSize(ProxyMode mode, int32_t* width, int32_t* height);
// The engine's requests and tables for the current zoom, on currentGlobals
// (RebuildForZoom): the dialog calls it as it opens and whenever the parameters
// or the zoom change.
void RebuildForPreview();

enum class ZoomButton : uint8_t { None, In, Out };
// What a zoom press does to the dialog's controls, for the window side to apply in
// this order: disable a button, give the focus to one, relabel, enable one.
struct ZoomControls {
    ZoomButton disable;
    ZoomButton focus;
    bool relabel;
    ZoomButton enable;
};
// One step toward magnification (StepZoomIn) or reduction (StepZoomOut): the new
// factors, the view recentred and the proxy size, previewDirty set. A press at a
// limit changes nothing but the buttons. Nothing at all while the preview is off.
// StepZoomIn makes a one-step magnification from the shown image when it can
// (previewDirty then clear).
ZoomControls StepZoomIn();
ZoomControls StepZoomOut();
// Enlarges the shown, up-to-date proxy of `shownView` (at zoomIn - 1) into the
// proxy of viewRect at zoomIn by replication, through the spare buffers. False
// when a plane lacks its spare or the new view is not inside the shown one; a
// false return after the image was enlarged leaves the proxy to be rebuilt.
bool MagnifyShownProxy(const ImageRect& shownView);

// Nothing to pan: the whole image is in view.
bool WholeImageInView();
// Where a drag began: the pointer, and the view's centre then.
struct DragStart {
    int32_t x, y;
    int32_t centreX, centreY;
};
DragStart StartDrag(int32_t x, int32_t y);
// The view of the drag with the pointer now at (x, y): same size, moved the other
// way by the pointer's travel x zoomOut / zoomIn; dragging and previewDirty set.
void PlaceDraggedView(const DragStart& start, int32_t x, int32_t y);
// The virtual key (1 left, 2 right) of the physical button that made the press
// the drag follows: the primary one (the right-hand button when `swapped`),
// unless only the other one is down. A system that reports swapped buttons but
// still sends the left-hand button's presses as the primary ones (wine) then has
// the drag follow that button instead of ending at once.
int DragButton(bool swapped, bool leftDown, bool rightDown);

// Kept for the magnified render: the host's rectangles as it found them, and the
// side of its square tiles in image pixels.
extern HostRect savedOutputRect;
extern HostRect savedMaskRect;
extern int16_t hostTileSize;
// The window side of a magnified render: whether the user has acted (a key or
// button press waiting), and putting the proxy on screen after each row of tiles.
struct MagnifiedRenderHooks {
    bool (*inputPending)(void* context);
    void (*showProxy)(void* context);
    void* context;
};
// The magnified render of filterView, tile by tile: kPreviewDone, kPreviewFailed
// (outOfMemory or hostFailed set) or kPreviewInterrupted (the user acted, or the
// host answered cancelled). outputRect, and maskRect when the host blends, are
// given back before it returns.
int16_t RenderMagnifiedTiles(const MagnifiedRenderHooks& hooks);
// outputRect, and maskRect when the host blends through the selection, as they
// were when the render began.
void RestoreHostRects();
// Writes `width` bytes of one plane row from every `sourceStride`-th byte of
// `source`, each `repeat` times (`step` bytes apart), blended through `mask` (one
// byte per source pixel) unless it is null; then copies that row onto the next
// repeat - 1 rows, `planeStride` bytes apart.
void MagnifyPlaneRow(const uint8_t* source, uint8_t* plane, const uint8_t* mask, int32_t step,
                     int32_t repeat, int32_t width, int32_t sourceStride, int32_t planeStride);

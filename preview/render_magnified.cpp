// The filtered preview of a magnified view: the visible filtered area cut into
// square tiles at full resolution, each asked of the host, filtered by the
// engine, enlarged into the proxy and shown row of tiles by row of tiles. The
// walk looks for user input after every tile and gives way to it at once.
#include <algorithm>
#include <cstring>

#include "engine/engine.h"
#include "preview/preview_state.h"

HostRect savedOutputRect;
HostRect savedMaskRect;
int16_t hostTileSize;

namespace {

bool BlendingOn(const FilterParamBlock* block) { return block->hasMask && block->hostBlendsMask; }

// What one tile's rows need to be enlarged into the proxy.
struct TileCopy {
    const FilterParamBlock* block;
    int32_t zoom;        // Z: proxy pixels per image pixel, each way
    int32_t proxyCol;    // first proxy column of the tile
    int32_t width;       // proxy width of the tile, in pixels
    int32_t sourceBytes; // nOut: bytes of one output pixel
};

// The extra planes of one image row of the tile, each from its byte of the
// output pixel (counted after the output's colour planes), when the plane exists
// and that byte is in the pixel.
void CopyExtraPlanes(const TileCopy& t, const uint8_t* source, const uint8_t* mask, int32_t planeOffset) {
    const PreviewState& p = previewState;
    const FilterParamBlock* block = t.block;
    const int32_t planeStride = p.proxyRowBytes / p.displayPlanes;
    const ExtraPlanes at = OutputExtraPlanes(block, block->outputColorPlanes);
    auto copy = [&](uint8_t* plane, int32_t byte) {
        if (plane && byte < t.sourceBytes)
            MagnifyPlaneRow(source + byte, plane + planeOffset, mask, 1, t.zoom, t.width,
                            t.sourceBytes, planeStride);
    };
    // The proxy holds one plane per input mask: an output that announces more has
    // no place for the rest.
    const int32_t layerPlanes = std::min<int32_t>(block->outputLayerMasks, block->inputLayerMasks);
    const int32_t invertedPlanes = std::min<int32_t>(block->outputInvertedMasks, block->inputInvertedMasks);
    if (block->outputTransparencyPlanes != 0 && p.transparencyOK) copy(p.proxyTransparency, at.transparency);
    if (p.layerMasksOK && p.proxyLayerMasks)
        for (int32_t k = 0; k < layerPlanes; ++k) copy(p.proxyLayerMasks[k], at.layerMask + k);
    if (p.invertedMasksOK && p.proxyInvertedMasks)
        for (int32_t k = 0; k < invertedPlanes; ++k) copy(p.proxyInvertedMasks[k], at.invertedMask + k);
}

// The filtered tile at outputRect into the proxy, each image pixel a Z x Z block,
// blended through the selection when the host asks for it.
void CopyTile(const TileCopy& t) {
    const PreviewState& p = previewState;
    const FilterParamBlock* block = t.block;
    const HostRect& out = block->outputRect;
    const int32_t bytes = p.displayPlanes, rowBytes = p.proxyRowBytes, zoom = t.zoom;
    // A host that answered without a selection's pixels gets its tile unblended.
    const bool blend = BlendingOn(block) && block->maskData;
    for (int32_t r = out.top; r < out.bottom; ++r) {
        const int32_t vr = std::max(0, r - p.viewRect.top);
        uint8_t* dest = p.proxyImage + rowBytes * (vr * zoom) + bytes * t.proxyCol;
        const uint8_t* source =
            static_cast<const uint8_t*>(block->outputData) + block->outputStride * (r - out.top);
        const uint8_t* mask = nullptr;
        if (blend)
            mask = static_cast<const uint8_t*>(block->maskData) + block->maskStride * (r - block->maskRect.top) +
                   std::max(0, out.left - block->maskRect.left);
        uint8_t* write = dest;
        const uint8_t* pixel = source;
        const uint8_t* weight = mask;
        for (int32_t c = out.left; c < out.right; ++c, pixel += t.sourceBytes) {
            for (int32_t k = 0; k < zoom; ++k, write += bytes) {
                if (blend)
                    BlendBytes(write, pixel, weight, int16_t(bytes));
                else
                    std::memcpy(write, pixel, size_t(bytes));
            }
            if (weight) ++weight;
        }
        for (int32_t k = 1; k < zoom; ++k)
            std::memcpy(dest + k * rowBytes, dest, size_t(bytes) * size_t(t.width));
        if (block->inputColorPlanes != 0)
            CopyExtraPlanes(t, source, mask, (rowBytes * vr * zoom) / bytes + t.proxyCol);
    }
}

}  // namespace

void MagnifyPlaneRow(const uint8_t* source, uint8_t* plane, const uint8_t* mask, int32_t step,
                     int32_t repeat, int32_t width, int32_t sourceStride, int32_t planeStride) {
    int32_t written = 0;
    for (uint8_t* write = plane; written < width; source += sourceStride) {
        for (int32_t k = 0; k < repeat && written < width; ++k, ++written, write += step) {
            if (mask)
                BlendBytes(write, source, mask, 1);
            else
                *write = *source;
        }
        if (mask) ++mask;
    }
    for (int32_t k = 1; k < repeat; ++k) std::memcpy(plane + k * planeStride, plane, size_t(width));
}

void RestoreHostRects() {
    FilterParamBlock* block = FilterBlock(currentGlobals);
    block->outputRect = savedOutputRect;
    if (BlendingOn(block)) block->maskRect = savedMaskRect;
}

int16_t RenderMagnifiedTiles(const MagnifiedRenderHooks& hooks) {
    PreviewState& p = previewState;
    FilterGlobals* globals = currentGlobals;
    FilterParamBlock* block = FilterBlock(globals);
    globals->dialogPhase = true;
    savedOutputRect = block->outputRect;
    if (block->hasMask) savedMaskRect = block->maskRect;
    block->inputRect = block->filterRect;
    if (block->hasMask) block->maskRect = block->inputRect;
    RequestPreviewPlanes(block, p.displayPlanes);
    const int32_t sourceBytes = block->outputLastPlane - block->outputFirstPlane + 1;
    block->maskRate = block->inputRate = kFixedOne;
    block->inputOption = block->outputOption = block->maskOption = kRequestOption;
    hostTileSize = int16_t(globals->tileRows);

    const ImageRect& area = p.filterView;
    const int32_t side = std::max<int32_t>(hostTileSize, 1);
    const int32_t down = (Height(area) + side - 1) / side;
    HostRect& out = block->outputRect;
    out = HostRect{int16_t(area.top), int16_t(area.left), int16_t(std::min(area.top + side, area.bottom)),
                   int16_t(std::min(area.left + side, area.right))};
    int32_t nextBlink = TickCount();
    if (down <= 0 || Width(area) <= 0) {
        RestoreHostRects();
        return kPreviewDone;
    }
    const int32_t zoom = p.zoomIn;
    while (out.top < area.bottom) {
        while (out.left < area.right) {
            if (TickCount() > nextBlink) {
                nextBlink = TickCount() + 10;
                ToggleBusyIndicator(false);
            }
            const TileCopy tile{block, zoom, std::max(0, out.left - p.viewRect.left) * zoom,
                                Width(out) * zoom, sourceBytes};
            const int16_t answer = AskHostForPreview();
            if (answer != kPreviewDone) {
                RestoreHostRects();
                return answer;
            }
            ProcessTile(globals);
            if (hooks.inputPending(hooks.context)) {
                // The tile just filtered is not copied: the update starts again later.
                RestoreHostRects();
                p.previewDirty = true;
                p.renderInterrupted = true;
                return kPreviewInterrupted;
            }
            if (block->outputData) CopyTile(tile);
            out.left = out.right;
            out.right = int16_t(std::min<int32_t>(out.left + side, area.right));
        }
        hooks.showProxy(hooks.context);
        out.left = int16_t(area.left);
        out.right = int16_t(std::min(area.left + side, area.right));
        out.top = out.bottom;
        out.bottom = int16_t(std::min<int32_t>(out.top + side, area.bottom));
    }
    RestoreHostRects();
    return kPreviewDone;
}

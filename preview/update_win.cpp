// Bringing the preview up to date: the buffer setup on the first update, the
// unfiltered proxy shown at once, then the filtered render of the part of the view
// the filter changes, shown when it is ready.
#include <algorithm>

#include "preview/preview_win.h"

namespace {

// The preview turns itself off for good: buffers freed, the notice painted.
void TurnPreviewOff(HWND preview) {
    previewState.previewOn = false;
    FreePreviewBuffers();
    PaintPreviewNotice(preview);
}

ImageRect Intersection(const ImageRect& view, const HostRect& filter) {
    const ImageRect r{std::max<int32_t>(view.top, filter.top), std::max<int32_t>(view.left, filter.left),
                      std::min<int32_t>(view.bottom, filter.bottom), std::min<int32_t>(view.right, filter.right)};
    return IsEmpty(r) ? ImageRect{0, 0, 0, 0} : r;
}

}  // namespace

bool SetUpPreviewBuffers(HWND dialog, HWND preview) {
    ResetPreviewView();
    MeasurePreviewArea(preview);
    DrawProxyFrame(preview);
    if (!AllocatePreviewBuffers()) {
        PaintPreviewNotice(preview);
        return false;
    }
    PlaceFirstView();
    // The frame drawn above encloses the whole area: an image smaller than the
    // area gets a frame of its own when it is shown, and this one would stay.
    const PreviewState& p = previewState;
    if (p.proxyWidth < p.areaWidth || p.proxyHeight < p.areaHeight) EraseProxyFrame(preview);
    if (p.maxZoomOut == 1) EnableWindow(GetDlgItem(dialog, IDC_ZOOM_OUT), FALSE);
    return true;
}

void UpdatePreview(HWND dialog) {
    PreviewState& p = previewState;
    const HWND preview = GetDlgItem(dialog, IDC_PREVIEW);
    if (!p.previewOn) {
        FreePreviewBuffers();
        PaintPreviewNotice(preview);
        return;
    }
    if (!p.setupOK) return TurnPreviewOff(preview);
    if (p.needsSetup && !SetUpPreviewBuffers(dialog, preview)) return;
    if (p.previewDirty) {
        int16_t status = BuildProxy(dialog);
        if (status == kPreviewFailed) return TurnPreviewOff(preview);
        if (status == kPreviewInterrupted) return;
        // The unfiltered proxy of the new view is on screen at once.
        ShowProxy(preview);
        if (!p.previewOn) return TurnPreviewOff(preview);
        if (p.dragging) return;
        p.filterView = Intersection(p.viewRect, FilterBlock(currentGlobals)->filterRect);
        if (!IsEmpty(p.filterView)) {
            status = RenderPreview(dialog);
            if (status == kPreviewFailed) return TurnPreviewOff(preview);
            if (status == kPreviewInterrupted) return;
        }
        p.previewDirty = false;
        p.shownZoomIn = p.zoomIn;
        p.renderInterrupted = false;
    }
    ShowProxy(preview);
}

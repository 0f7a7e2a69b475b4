// Putting the proxy on screen through the host's displayProc, the 1-pixel frame
// around it, and the three-line notice shown instead while the preview is off.
#include <algorithm>
#include <cstdlib>

#include "dialog/dialog_state_win.h"
#include "preview/preview_win.h"

namespace {

constexpr int kNoticeChars = 499;

COLORREF FaceColour() { return GetSysColor(COLOR_BTNFACE); }

UINT NoticeFor(const PreviewState& p, const FilterParamBlock* block) {
    if (p.outOfMemory) return IDS_MEMORY_NOTICE;
    if (!block->displayProc) return IDS_DISPLAY_PROC_NOTICE;
    if (!block->advanceStateProc) return IDS_ADVANCE_STATE_NOTICE;
    if (p.hostFailed) return IDS_HOST_FAILURE_NOTICE;
    return IDS_MEMORY_NOTICE;
}

// The mask list of the pixel map: transparency, the layer masks, the inverted
// masks, each group linked after the ones before it. The two groups of masks live
// in arrays made for the call; a group whose array cannot be had is left out.
class MaskList {
public:
    explicit MaskList(const PreviewState& p, const FilterParamBlock* block) {
        const int32_t rowBytes = p.proxyRowBytes / p.displayPlanes;
        if (p.proxyTransparency) Link(&transparency_, p.proxyTransparency, rowBytes, kMaskKindPlain);
        if (p.proxyLayerMasks && p.layerMasksOK)
            layer_ = Group(p.proxyLayerMasks, block->inputLayerMasks, rowBytes, kMaskKindPlain);
        if (p.proxyInvertedMasks && p.invertedMasksOK)
            inverted_ = Group(p.proxyInvertedMasks, block->inputInvertedMasks, rowBytes, kMaskKindInverted);
    }
    ~MaskList() {
        FreePointer(layer_);
        FreePointer(inverted_);
    }
    MaskList(const MaskList&) = delete;
    MaskList& operator=(const MaskList&) = delete;

    PixelMapMask* First() const { return first_; }

private:
    PixelMapMask* Group(uint8_t** planes, int32_t count, int32_t rowBytes, int32_t kind) {
        if (count <= 0) return nullptr;
        auto* records = static_cast<PixelMapMask*>(AllocPointer(count * int32_t(sizeof(PixelMapMask))));
        if (!records) return nullptr;
        for (int32_t k = 0; k < count; ++k) Link(&records[k], planes[k], rowBytes, kind);
        return records;
    }
    void Link(PixelMapMask* record, uint8_t* plane, int32_t rowBytes, int32_t kind) {
        *record = PixelMapMask{nullptr, plane, rowBytes, 1, kind};
        if (last_)
            last_->next = record;
        else
            first_ = record;
        last_ = record;
    }

    PixelMapMask transparency_{};
    PixelMapMask* layer_ = nullptr;
    PixelMapMask* inverted_ = nullptr;
    PixelMapMask* first_ = nullptr;
    PixelMapMask* last_ = nullptr;
};

}  // namespace

void ShowProxy(HWND preview) {
    PreviewState& p = previewState;
    const FilterParamBlock* block = FilterBlock(currentGlobals);
    if (!block->displayProc) {
        p.previewOn = false;
        PaintPreviewNotice(preview);
        return;
    }
    // Only a change of size larger than one image pixel's block leaves a margin of
    // the old image uncovered.
    const int32_t slack = p.zoomIn - 1;
    if (!p.dragging &&
        (std::abs(p.shownHeight - p.proxyHeight) > slack || std::abs(p.shownWidth - p.proxyWidth) > slack)) {
        EraseProxyFrame(preview);
        const HDC dc = GetDC(preview);
        FillClientColor(preview, dc, FaceColour());
        ReleaseDC(preview, dc);
    }
    const int32_t column = std::max((p.areaWidth - p.proxyWidth) / 2, 0) + 1;
    const int32_t row = std::max((p.areaHeight - p.proxyHeight) / 2, 0) + 1;
    const MaskList masks(p, block);
    PixelMap map{};
    map.version = 1;
    map.bounds = PixelMapRect{0, 0, std::min(p.proxyHeight, p.areaHeight), std::min(p.proxyWidth, p.areaWidth)};
    map.imageMode = block->imageMode;
    map.rowBytes = p.proxyRowBytes;
    map.colBytes = p.displayPlanes;
    map.planeBytes = 1;
    map.baseAddr = p.proxyImage;
    map.masks = masks.First();
    const HDC dc = GetDC(preview);
    block->displayProc(&map, &map.bounds, row, column, dc);
    DrawProxyFrame(preview);
    p.shownWidth = p.proxyWidth;
    p.shownHeight = p.proxyHeight;
    ReleaseDC(preview, dc);
}

void DrawProxyFrame(HWND preview) {
    PreviewState& p = previewState;
    const int16_t dy = int16_t(std::max((p.areaHeight - p.proxyHeight) / 2, 0));
    const int16_t dx = int16_t(std::max((p.areaWidth - p.proxyWidth) / 2, 0));
    RECT frame{};
    GetWindowRect(preview, &frame);
    frame.top += dy;
    frame.left += dx;
    frame.bottom = frame.top + std::min(p.areaHeight, p.proxyHeight) + 2;
    frame.right = frame.left + std::min(p.areaWidth, p.proxyWidth) + 2;
    const HWND dialog = GetParent(preview);
    MapRectBetweenWindows(&frame, nullptr, dialog);
    p.frameRect = WindowRect{frame.left, frame.top, frame.right, frame.bottom};
    const HDC dc = GetDC(dialog);
    FrameRect(dc, &frame, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    ReleaseDC(dialog, dc);
}

void EraseProxyFrame(HWND preview) {
    const WindowRect& f = previewState.frameRect;
    const RECT frame{f.left, f.top, f.right, f.bottom};
    const HWND dialog = GetParent(preview);
    const HBRUSH face = CreateSolidBrush(FaceColour());
    const HDC dc = GetDC(dialog);
    FrameRect(dc, &frame, face);
    ReleaseDC(dialog, dc);
    DeleteObject(face);
}

void PaintPreviewNotice(HWND preview) {
    PreviewState& p = previewState;
    if (p.previewOn) return;
    const UINT first = NoticeFor(p, FilterBlock(currentGlobals));
    p.proxyWidth = p.areaWidth;
    p.proxyHeight = p.areaHeight;
    RECT client{};
    GetClientRect(preview, &client);
    // The notice is painted whole even when it is not a paint message that asks.
    InvalidateRect(preview, nullptr, FALSE);
    PAINTSTRUCT paint;
    const HDC dc = BeginPaint(preview, &paint);
    FillClientColor(preview, dc, FaceColour());
    SetBkColor(dc, FaceColour());
    // The dialog's own font, which its other texts use; the lines are drawn without
    // a background of their own, so a line wider than the area leaves the frame.
    const HFONT dialogFont = reinterpret_cast<HFONT>(SendMessageA(GetParent(preview), WM_GETFONT, 0, 0));
    const HGDIOBJ keptFont = dialogFont ? SelectObject(dc, dialogFont) : nullptr;
    SetBkMode(dc, TRANSPARENT);
    DrawProxyFrame(preview);
    const int32_t width = client.right - client.left - 2;
    const int32_t height = client.bottom - client.top - 12;
    const int32_t rows[3] = {height / 4, height / 2, 3 * height / 4};
    for (int k = 0; k < 3; ++k) {
        char line[kNoticeChars + 1] = "";
        const int length = LoadStringA(static_cast<HINSTANCE>(moduleInstance), first + UINT(k), line, kNoticeChars);
        SIZE extent{};
        GetTextExtentPoint32A(dc, line, length, &extent);
        ExtTextOutA(dc, client.left + std::max<int32_t>((width - extent.cx) / 2, 0), client.top + rows[k], 0,
                    nullptr, line, UINT(length), nullptr);
    }
    if (keptFont) SelectObject(dc, keptFont);
    EndPaint(preview, &paint);
}

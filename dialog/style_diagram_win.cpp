// The style diagram on screen: its off-screen surface, the placement of its area
// (control IDC_DIAGRAM) and the drawing, copied to the dialog in one piece.
#include "boundary/support_dialog_win.h"
#include "dialog/dialog_state_win.h"

void SetupDiagramSurface(HWND dialog, bool create) {
    if (!create) {
        SelectObject(dialogState.diagramDC, dialogState.diagramKeptBitmap);
        DeleteObject(dialogState.diagramBitmap);
        DeleteDC(dialogState.diagramDC);
        dialogState.diagramBitmap = nullptr;
        dialogState.diagramDC = nullptr;
        dialogState.diagramKeptBitmap = nullptr;
        return;
    }
    const HDC screen = GetDC(nullptr);
    dialogState.diagramDC = CreateCompatibleDC(screen);
    dialogState.diagramBitmap = CreateCompatibleBitmap(screen, kDiagramSide, kDiagramSide);
    dialogState.diagramKeptBitmap =
        static_cast<HBITMAP>(SelectObject(dialogState.diagramDC, dialogState.diagramBitmap));
    ReleaseDC(nullptr, screen);

    // The area is centred under the dialog's middle, its top where the template put it.
    const HWND area = GetDlgItem(dialog, IDC_DIAGRAM);
    RECT window, areaRect;
    GetWindowRect(dialog, &window);
    GetWindowRect(area, &areaRect);
    POINT corner = {window.left + (window.right - window.left) / 2 - kDiagramCentre, areaRect.top};
    ScreenToClient(dialog, &corner);
    SetWindowPos(area, nullptr, corner.x, corner.y, kDiagramSide, kDiagramSide, SWP_NOZORDER);
}

void DrawStyleDiagram(HWND dialog) {
    const HDC picture = dialogState.diagramDC;
    RECT square;
    SetRect(&square, 0, 0, kDiagramSide, kDiagramSide);
    FillRect(picture, &square, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    FrameRect(picture, &square, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));

    FilterGlobals* globals = currentGlobals;
    BuildDiagramProfile(globals);
    DiagramSegment segments[kMostDiagramSegments];
    const int32_t count = DiagramSegments(globals, segments);
    // The context's default pen: solid black, one pixel wide.
    for (int32_t i = 0; i < count; ++i) {
        MoveToEx(picture, segments[i].x0, segments[i].y0, nullptr);
        LineTo(picture, segments[i].x1, segments[i].y1);
    }

    RECT area;
    GetDlgItemRect(dialog, IDC_DIAGRAM, &area);
    const HDC dc = GetDC(dialog);
    BitBlt(dc, area.left, area.top, kDiagramSide, kDiagramSide, picture, 0, 0, SRCCOPY);
    ReleaseDC(dialog, dc);
}

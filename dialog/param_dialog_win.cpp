// The settings dialog's procedure: set-up from the kept parameters, the sliders and
// the style list, OK, Cancel (Reset while Alt is held) and the close box, and the
// background of the Windows 95 family.
#include "boundary/support_dialog_win.h"
#include "dialog/dialog_state_win.h"
#include "engine/engine.h"
#include "params/params.h"
#include "preview/preview_win.h"

namespace {

// Number fields are written by the module with the modified flag left clear, so the
// change they report is not taken as typing.
void SetField(HWND dialog, int field, int16_t value, bool repaint) {
    SetDlgItemInt(dialog, field, UINT(int32_t(value)), TRUE);
    if (repaint) UpdateWindow(GetDlgItem(dialog, field));
}

void SetSlider(HWND dialog, int slider, int16_t position, bool redraw) {
    SetSliderPos(GetDlgItem(dialog, slider), position, redraw ? 1 : 0);
}

// Appends the style names to the list; false when one cannot be loaded.
bool FillStyleList(HWND dialog) {
    const HWND list = GetDlgItem(dialog, IDC_STYLE_LIST);
    for (UINT id = IDS_STYLE_AROUND_CENTER;; ++id) {
        if (LoadStringA(ModuleInstance(), id, dialogState.styleNameBuffer, kStyleNameBytes - 1) <= 0)
            return false;
        if (lstrcmpA(dialogState.styleNameBuffer, "0") == 0) return true;
        SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(dialogState.styleNameBuffer));
    }
}

// The "-" button's label in a heavy face of the button's font.
void MakeMinusFont(HWND dialog) {
    const HWND button = GetDlgItem(dialog, IDC_ZOOM_OUT);
    const HDC dc = GetDC(button);
    char face[32] = "";
    GetTextFaceA(dc, sizeof face, face);
    dialogState.minusFont = CreateFontA(0, 10, 0, 0, 1000, FALSE, FALSE, FALSE, 0, OUT_DEFAULT_PRECIS,
                                        CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, face);
    SendMessageA(button, WM_SETFONT, reinterpret_cast<WPARAM>(dialogState.minusFont), FALSE);
    ReleaseDC(button, dc);
}

// Every ending: the surfaces and buffers go, the timer stops.
void EndSettingsDialog(HWND dialog, int16_t result) {
    ReleaseDialogResources();
    KillTimer(dialog, kPreviewTimer);
    EndDialog(dialog, result);
}

// Every way of cancelling (the button, Escape, the close box, Alt+F4, the host's
// cancel) is Cancel: a field left with a bad number as the dialog goes is put
// right silently, as when the press is on the button itself.
void CancelSettingsDialog(HWND dialog) {
    dialogState.cancelTargeted = true;
    EndSettingsDialog(dialog, resultCancelled);
}

INT_PTR OnInitDialog(HWND dialog) {
    dialogState.zoomLabelWindow = GetDlgItem(dialog, IDC_ZOOM_LABEL);
    if (dialogState.ctl3dSubclassDlg) dialogState.ctl3dSubclassDlg(dialog, 0xFFFF);
    CentreDialog(dialog);
    ReadParamHandle();
    FilterGlobals* globals = currentGlobals;

    SetField(dialog, IDC_AMOUNT, globals->Amount, false);
    SetSliderRange(GetDlgItem(dialog, IDC_AMOUNT_SLIDER), kAmountMin, kAmountMax);
    SetSlider(dialog, IDC_AMOUNT_SLIDER, globals->Amount, false);
    SetField(dialog, IDC_RIDGES, globals->Ridges, true);
    SetSliderRange(GetDlgItem(dialog, IDC_RIDGES_SLIDER), kRidgesMin, kRidgesMax);
    SetSlider(dialog, IDC_RIDGES_SLIDER, globals->Ridges, true);

    if (!FillStyleList(dialog)) {
        ReleaseDialogResources();
        EndDialog(dialog, resultOutOfMemory);
        return TRUE;
    }
    SendDlgItemMessageA(dialog, IDC_STYLE_LIST, CB_SETCURSEL, WPARAM(globals->Type), 0);
    SetupDiagramSurface(dialog, true);
    InitPreviewLayout(dialog);
    RebuildForPreview();
    if (version4Shell) MakeMinusFont(dialog);
    SetCursor(dialogState.arrowCursor);
    SetTimer(dialog, kPreviewTimer, kPreviewTimerPeriod, TimerFuncProc);
    dialogState.setupDone = true;
    return TRUE;  // the first control in tab order takes the focus
}

void TakeStyle(HWND dialog, LRESULT selection) {
    currentGlobals->Type = WaveStyle(selection);
    SendDlgItemMessageA(dialog, IDC_STYLE_LIST, CB_SETCURSEL, WPARAM(selection), 0);
    previewState.previewDirty = true;
    RebuildForPreview();
    DrawStyleDiagram(dialog);
    InvalidateRect(GetDlgItem(dialog, IDC_PREVIEW), nullptr, TRUE);
}

void OnStyleChange(HWND dialog) {
    const LRESULT selection = SendDlgItemMessageA(dialog, IDC_STYLE_LIST, CB_GETCURSEL, 0, 0);
    if (selection != CB_ERR) TakeStyle(dialog, selection);
}

// The open list takes each step of the arrow keys as a choice; a list closed with
// Escape is no choice: the style it opened on comes back, in the field and in
// effect, whatever the list itself shows by then.
void OnStyleList(HWND dialog, WORD notification) {
    switch (notification) {
    case CBN_SELCHANGE: OnStyleChange(dialog); break;
    case CBN_DROPDOWN:
        dialogState.styleBeforeList = int16_t(currentGlobals->Type);
        dialogState.styleListCancelled = false;
        break;
    case CBN_SELENDCANCEL: dialogState.styleListCancelled = true; break;
    case CBN_CLOSEUP:
        if (!dialogState.styleListCancelled) break;
        dialogState.styleListCancelled = false;
        if (currentGlobals->Type != dialogState.styleBeforeList)
            TakeStyle(dialog, dialogState.styleBeforeList);
        else
            SendDlgItemMessageA(dialog, IDC_STYLE_LIST, CB_SETCURSEL, WPARAM(dialogState.styleBeforeList), 0);
        break;
    default: break;
    }
}

void OnOK(HWND dialog) {
    dialogState.buttonPressPending = false;
    if (ValidateEdits(dialog) != 0) return;  // each field has shown its message
    WriteParamHandle(false);
    EndSettingsDialog(dialog, resultOK);
}

void OnCancel(HWND dialog) {
    dialogState.buttonPressPending = false;
    if (dialogState.resetMode) {
        ResetParameters(dialog);
        return;
    }
    CancelSettingsDialog(dialog);
}

INT_PTR OnCommand(HWND dialog, WPARAM wparam, LPARAM lparam) {
    const int id = LOWORD(wparam);
    switch (id) {
    case IDOK: OnOK(dialog); break;
    case IDCANCEL: OnCancel(dialog); break;
    case IDC_ZOOM_IN:
        ZoomInButton(dialog);
        dialogState.buttonPressPending = false;
        break;
    case IDC_ZOOM_OUT:
        ZoomOutButton(dialog);
        dialogState.buttonPressPending = false;
        break;
    case IDC_AMOUNT:
    case IDC_RIDGES: HandleEditCommand(dialog, wparam, lparam, id, SliderForEdit(id)); break;
    case IDC_STYLE_LIST: OnStyleList(dialog, HIWORD(wparam)); break;
    default: break;
    }
    return TRUE;
}

INT_PTR OnSliderMessage(HWND dialog, WPARAM wparam, LPARAM lparam) {
    switch (LOWORD(wparam)) {
    case IDC_AMOUNT_SLIDER: HandleSliderNotify(dialog, wparam, lparam, IDC_AMOUNT); return TRUE;
    case IDC_RIDGES_SLIDER: HandleSliderNotify(dialog, wparam, lparam, IDC_RIDGES); return TRUE;
    default: return FALSE;
    }
}

INT_PTR OnPaint(HWND dialog) {
    PAINTSTRUCT paint;
    BeginPaint(dialog, &paint);
    EndPaint(dialog, &paint);
    DoYield(0);
    DrawStyleDiagram(dialog);
    // The area is an empty static control, painted after its parent: left to paint
    // itself it would fill the diagram just drawn with the background.
    ValidateRect(GetDlgItem(dialog, IDC_DIAGRAM), nullptr);
    return FALSE;
}

INT_PTR OnControlColour(HDC dc) {
    if (!windows95Family) return FALSE;
    SetBkMode(dc, TRANSPARENT);
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    return reinterpret_cast<INT_PTR>(dialogState.backgroundBrush);
}

}  // namespace

void RefreshPreview(HWND dialog) {
    previewState.previewDirty = true;
    RebuildForPreview();
    InvalidateRect(GetDlgItem(dialog, IDC_PREVIEW), nullptr, TRUE);
}

void HandleSliderNotify(HWND dialog, WPARAM, LPARAM lparam, int field) {
    const int16_t position = int16_t(LOWORD(lparam));
    const uint16_t code = HIWORD(lparam);
    SetField(dialog, field, position, false);
    // While the knob moves the value and the diagram follow; once a gesture ends
    // the preview follows too.
    if (code != kSliderDragged && code != kSliderSettled) return;
    SetParamForEdit(field, position, false);
    DrawStyleDiagram(dialog);
    if (code != kSliderSettled) return;
    FocusEdit(dialog, field);
    SendDlgItemMessageA(dialog, field, EM_SETSEL, 0, -1);
    RefreshPreview(dialog);
}

void ZoomInButton(HWND dialog) {
    if (win32sHost && ValidateEdits(dialog) != 0) return;
    ZoomIn(dialog);
    if (previewState.previewDirty) RebuildForPreview();
    InvalidateRect(GetDlgItem(dialog, IDC_PREVIEW), nullptr, TRUE);
}

void ZoomOutButton(HWND dialog) {
    if (win32sHost && ValidateEdits(dialog) != 0) return;
    ZoomOut(dialog);
    RebuildForPreview();
    InvalidateRect(GetDlgItem(dialog, IDC_PREVIEW), nullptr, TRUE);
}

void ResetParameters(HWND dialog) {
    ReadParamHandle();  // the values the dialog opened with: nothing is kept before OK
    const FilterGlobals* globals = currentGlobals;
    SetField(dialog, IDC_AMOUNT, globals->Amount, true);
    SetSlider(dialog, IDC_AMOUNT_SLIDER, globals->Amount, true);
    SetField(dialog, IDC_RIDGES, globals->Ridges, true);
    SetSlider(dialog, IDC_RIDGES_SLIDER, globals->Ridges, true);
    SendDlgItemMessageA(dialog, IDC_STYLE_LIST, CB_SETCURSEL, WPARAM(globals->Type), 0);
    RefreshPreview(dialog);
    DrawStyleDiagram(dialog);
}

void ReleaseDialogResources() {
    if (dialogState.diagramDC) SetupDiagramSurface(dialogState.dialogWindow, false);
    FreePreviewBuffers();
}

void FillClientColor(HWND window, HDC dc, COLORREF colour) {
    RECT client;
    GetClientRect(window, &client);
    SetBkColor(dc, colour);
    ExtTextOutA(dc, 0, 0, ETO_OPAQUE, &client, "", 0, nullptr);
}

extern "C" INT_PTR CALLBACK ParamDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    if (dialogState.sliderMessage != 0 && message == dialogState.sliderMessage)
        return OnSliderMessage(dialog, wparam, lparam);
    switch (message) {
    case WM_INITDIALOG: return OnInitDialog(dialog);
    case kHostCancelMessage: CancelSettingsDialog(dialog); return TRUE;
    case WM_ACTIVATE:
        if (wparam == 0) return FALSE;
        dialogState.dialogWindow = dialog;
        return INT_PTR(wparam);
    case WM_DESTROY:
        if (!version4Shell) return FALSE;
        {
            const BOOL deleted = DeleteObject(dialogState.minusFont);
            dialogState.minusFont = nullptr;
            return deleted;
        }
    case WM_ERASEBKGND:
        if (!windows95Family) return FALSE;
        FillClientColor(dialog, reinterpret_cast<HDC>(wparam), GetSysColor(COLOR_BTNFACE));
        return TRUE;
    case WM_PAINT: return OnPaint(dialog);
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: return OnControlColour(reinterpret_cast<HDC>(wparam));
    case WM_COMMAND: return OnCommand(dialog, wparam, lparam);
    case WM_SYSCOMMAND:
        if ((wparam & 0xFFF0) != SC_CLOSE) return FALSE;
        CancelSettingsDialog(dialog);
        return TRUE;
    default: return FALSE;
    }
}

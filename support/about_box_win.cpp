// The About box's dialog procedure: centred, and gone at the first click or key
// a person would try.
#include <windows.h>

#include "boundary/support_dialog_win.h"

namespace {

INT_PTR Close(HWND dialog) {
    EndDialog(dialog, IDOK);
    return TRUE;
}

INT_PTR OnInitDialog(HWND dialog) {
    CentreDialog(dialog);
    // The box has no control to take the keyboard: the box itself keeps it, so
    // Enter, Escape and Space reach this procedure.
    SetFocus(dialog);
    return FALSE;  // the focus is set
}

INT_PTR OnKeyDown(HWND dialog, WPARAM key) {
    switch (key) {
    case VK_RETURN:
    case VK_ESCAPE:
    case VK_SPACE: return Close(dialog);
    default: return FALSE;
    }
}

INT_PTR OnCommand(HWND dialog, WORD id) {
    // Enter and Escape arrive as these when the dialog manager translates them.
    if (id == IDOK || id == IDCANCEL) return Close(dialog);
    return FALSE;
}

}  // namespace

extern "C" INT_PTR CALLBACK AboutDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG: return OnInitDialog(dialog);
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN: return Close(dialog);  // the lines let clicks through to the box
    case WM_ACTIVATE:
        if (LOWORD(wparam) != WA_INACTIVE) SetFocus(dialog);
        return FALSE;
    case WM_SETFOCUS:
        // Handled: the dialog manager would hand the focus on to the first line,
        // a static that ignores keys, and Space would never reach this procedure.
        return TRUE;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:  // what keys become while no window has the focus
        return OnKeyDown(dialog, wparam);
    case WM_COMMAND: return OnCommand(dialog, LOWORD(wparam));
    case WM_SYSCOMMAND:
        if ((wparam & 0xFFF0) == SC_CLOSE) return Close(dialog);
        return FALSE;
    case WM_CLOSE: return Close(dialog);
    default: return FALSE;
    }
}

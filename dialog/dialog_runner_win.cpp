// Runs the settings dialog: the window classes its template needs, the 3-D control
// library on old systems, the message hook of its modal loop, the host's "wtch"
// property, and the clean-up of all of them on every path.
#include "boundary/support_dialog_win.h"
#include "dialog/dialog_state_win.h"
#include "preview/preview_win.h"

DialogState dialogState = {};

namespace {

// The 3-D control library, loaded for one run below Windows version 4.
struct Ctl3dLibrary {
    HMODULE library = nullptr;
    BOOL(WINAPI* registerProc)(HINSTANCE) = nullptr;
    BOOL(WINAPI* unregisterProc)(HINSTANCE) = nullptr;
};

template <typename Proc>
void LookUp(HMODULE library, const char* name, Proc* proc) {
    *proc = reinterpret_cast<Proc>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

void LoadCtl3d(HINSTANCE instance, Ctl3dLibrary* ctl3d) {
    if (version4Shell) return;
    // Missing on most systems (and under wine): the dialog goes on without it.
    ctl3d->library = LoadLibraryA("CTL3D32.DLL");
    if (ctl3d->library) {
        LookUp(ctl3d->library, "Ctl3dRegister", &ctl3d->registerProc);
        LookUp(ctl3d->library, "Ctl3dUnregister", &ctl3d->unregisterProc);
        LookUp(ctl3d->library, "Ctl3dSubclassDlgEx", &dialogState.ctl3dSubclassDlg);
    }
    if (ctl3d->registerProc) ctl3d->registerProc(instance);
}

void FreeCtl3d(HINSTANCE instance, Ctl3dLibrary* ctl3d) {
    if (ctl3d->unregisterProc) ctl3d->unregisterProc(instance);
    if (ctl3d->library) {
        FreeLibrary(ctl3d->library);
        dialogState.ctl3dSubclassDlg = nullptr;
    }
}

// Tells the host whether the module's dialog is open.
void SetWatchProperty(int32_t value) {
    const FilterParamBlock* block = FilterBlock(currentGlobals);
    if (block->propertyServices && block->propertyServices->setProperty)
        block->propertyServices->setProperty(kHostSignature, kPropWatchSuspension, 0, value, nullptr);
}

HWND HostWindow() {
    const FilterParamBlock* block = FilterBlock(currentGlobals);
    if (!block->platformData) return nullptr;
    return reinterpret_cast<HWND>(uintptr_t(block->platformData->hostWindow));
}

// The Cancel button's label from the string table; kept when the string is missing.
void SetCancelLabel(UINT string) {
    char label[256];
    if (LoadStringA(ModuleInstance(), string, label, sizeof label) > 0)
        SetDlgItemTextA(dialogState.dialogWindow, IDCANCEL, label);
}

bool IsControlOf(HWND window, int id) {
    return window && GetParent(window) == dialogState.dialogWindow &&
           GetDlgCtrlID(window) == id;
}

// OK, Cancel, "+" or "-".
bool IsPushButton(HWND window) {
    return IsControlOf(window, IDOK) || IsControlOf(window, IDCANCEL) ||
           IsControlOf(window, IDC_ZOOM_IN) || IsControlOf(window, IDC_ZOOM_OUT);
}

// Enter on a focused push button presses that button. The dialog manager makes a
// button the default only when the keyboard brings the focus to it, so one
// focused by the pointer (a click, or a press that slid off) would pass Enter on
// to OK.
bool PressFocusedButton(const MSG* message) {
    if (message->message != WM_KEYDOWN || message->wParam != VK_RETURN) return false;
    const HWND button = message->hwnd;
    if (!IsPushButton(button) || GetFocus() != button || !IsWindowEnabled(button)) return false;
    SendMessageA(dialogState.dialogWindow, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED),
                 reinterpret_cast<LPARAM>(button));
    return true;
}

}  // namespace

int16_t RegisterPreviewClass(HINSTANCE instance) {
    WNDCLASSA windowClass = {};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = PreviewWndProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = "Preview";
    return RegisterClassA(&windowClass) ? 0 : 1;
}

void UnregisterPreviewClass(HINSTANCE instance) { UnregisterClassA("Preview", instance); }

void LoadDialogCursors() {
    dialogState.arrowCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // IDC_ARROW
    dialogState.handCursor = LoadCursorA(ModuleInstance(), "HAND");
}

void InstallMessageHook() {
    if (dialogState.messageHook) return;
    dialogState.messageHook = SetWindowsHookExA(WH_MSGFILTER, DialogMessageHook, nullptr,
                                                GetCurrentThreadId());
}

void RemoveMessageHook() {
    if (!dialogState.messageHook) return;
    UnhookWindowsHookEx(dialogState.messageHook);
    dialogState.messageHook = nullptr;
    dialogState.dialogWindow = nullptr;
}

void NoteButtonPress(const MSG* message) {
    const HWND window = message->hwnd;
    dialogState.buttonPressPending = IsPushButton(window);
}

void NoteCancelTarget(const MSG* message) {
    dialogState.cancelTargeted = IsControlOf(message->hwnd, IDCANCEL);
}

LRESULT CALLBACK DialogMessageHook(int code, WPARAM wparam, LPARAM lparam) {
    const MSG* message = reinterpret_cast<const MSG*>(lparam);
    // Messages of the dialog's own loop that go to one of its controls.
    if (code == MSGF_DIALOGBOX && dialogState.dialogWindow && message &&
        GetParent(message->hwnd) == dialogState.dialogWindow) {
        const bool altDown = (GetAsyncKeyState(VK_MENU) & 0x8000) != 0;
        if (altDown && !dialogState.resetMode) {
            dialogState.resetMode = true;
            SetCancelLabel(IDS_RESET_LABEL);
        } else if (!altDown && dialogState.resetMode) {
            dialogState.resetMode = false;
            SetCancelLabel(IDS_CANCEL_LABEL);
        }
        if (win32sHost) NoteButtonPress(message);
        NoteCancelTarget(message);
        if (PressFocusedButton(message)) return 1;  // taken: the dialog manager sees it no more
    }
    return CallNextHookEx(dialogState.messageHook, code, wparam, lparam);
}

int16_t RunParamDialog() {
    const HINSTANCE instance = ModuleInstance();
    Ctl3dLibrary ctl3d;
    LoadCtl3d(instance, &ctl3d);
    dialogState.sliderMessage = 0;

    int16_t result = resultStopped;
    if (RegisterPreviewClass(instance) == 0) {
        if (!RegisterSlider(instance, &dialogState.sliderMessage)) {
            result = resultDialogFailed;
        } else {
            if (windows95Family) dialogState.backgroundBrush = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
            InstallMessageHook();
            SetWatchProperty(1);
            dialogState.ownerWindow = HostWindow();
            LoadDialogCursors();
            result = int16_t(DialogBoxParamA(instance, MAKEINTRESOURCEA(IDD_SETTINGS),
                                             dialogState.ownerWindow, ParamDlgProc, 0));
            SetWatchProperty(0);
            RemoveMessageHook();
            if (windows95Family && dialogState.backgroundBrush) {
                DeleteObject(dialogState.backgroundBrush);
                dialogState.backgroundBrush = nullptr;
            }
        }
        UnRegisterSlider(instance);
        UnregisterPreviewClass(instance);
    }
    FreeCtl3d(instance, &ctl3d);
    return result;
}

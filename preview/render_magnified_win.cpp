// The magnified render in the dialog: it shows each finished row of tiles in the
// preview window and gives way as soon as a key or a button press is waiting.
#include "dialog/dialog_state_win.h"
#include "preview/preview_win.h"

namespace {

// Key messages from WM_KEYDOWN to WM_SYSDEADCHAR (the headers' WM_KEYLAST may
// reach one further).
constexpr UINT kLastKeyMessage = 0x108;

bool PendingForRender(void*) { return InputPending(false); }

void ShowInPreview(void* preview) { ShowProxy(static_cast<HWND>(preview)); }

}  // namespace

bool InputPending(bool allowYield) {
    const UINT look = PM_NOREMOVE | (allowYield ? 0 : PM_NOYIELD);
    MSG message;
    if (PeekMessageA(&message, nullptr, WM_KEYFIRST, kLastKeyMessage, look)) return true;
    if (PeekMessageA(&message, nullptr, WM_LBUTTONDOWN, WM_LBUTTONDOWN, look)) {
        // A press on OK, Cancel, "+" or "-" keeps the timer from resuming the
        // render before the press is handled.
        NoteButtonPress(&message);
        return true;
    }
    return PeekMessageA(&message, nullptr, WM_NCLBUTTONDOWN, WM_NCLBUTTONDOWN, look) != 0;
}

int16_t RenderMagnified(HWND dialog) {
    const MagnifiedRenderHooks hooks{PendingForRender, ShowInPreview, GetDlgItem(dialog, IDC_PREVIEW)};
    return NoteHostCancel(dialog, RenderMagnifiedTiles(hooks));
}

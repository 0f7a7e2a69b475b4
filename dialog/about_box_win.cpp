// The About box: dialog IDD_ABOUT run by the support library's procedure, which the
// module also exports under its own name.
#include <windows.h>

#include "boundary/filter_globals.h"
#include "boundary/host_block.h"
#include "boundary/support_dialog_win.h"
#include "dialog/dialog_state.h"
#include "resources/resource_ids.h"

// Exported as AboutDlgProc: hands every call to the support library's procedure.
extern "C" INT_PTR CALLBACK ModuleAboutDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    return AboutDlgProc(dialog, message, wparam, lparam);
}

namespace {

// The host's window named in the About block, or none when the block names no
// live window (the box then shows on its own rather than not at all).
HWND AboutOwner(const FilterGlobals* globals) {
    const auto* block = static_cast<const AboutParamBlock*>(globals->hostBlock);
    if (!block || !block->platformData) return nullptr;
    HWND owner = reinterpret_cast<HWND>(static_cast<uintptr_t>(block->platformData->hostWindow));
    return owner && IsWindow(owner) ? owner : nullptr;
}

}  // namespace

void ShowAboutBox(FilterGlobals* globals) {
    // Whether the box could open or not, the About call itself succeeds.
    DialogBoxParamA(static_cast<HINSTANCE>(moduleInstance), MAKEINTRESOURCEA(IDD_ABOUT), AboutOwner(globals),
                    ModuleAboutDlgProc, 0);
}

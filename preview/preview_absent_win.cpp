// Stand-in for the dialog's timer while the preview has none of its own: an
// interrupted render is not resumed.
#include "preview/preview_win.h"

extern "C" void CALLBACK TimerFuncProc(HWND, UINT, UINT_PTR, DWORD) {}

// The About box where the module has no windows (the native build and the
// portable library's tests): there is nowhere to show it, and, as for a box that
// cannot open, the About call still succeeds.
#include "dialog/dialog_state.h"

void ShowAboutBox(FilterGlobals*) {}

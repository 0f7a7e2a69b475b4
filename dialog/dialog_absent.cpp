// Stand-ins for the settings dialog and the About box while the module has none:
// both report that the dialog cannot be created.
#include "dialog/dialog_state.h"

int16_t RunParamDialog() { return resultDialogFailed; }

void ShowAboutBox(FilterGlobals* globals) { globals->resultCode = resultDialogFailed; }

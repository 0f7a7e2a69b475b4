// The settings dialog where the module has no windows (the native build and the
// portable library's tests): it reports that the dialog cannot be created.
#include "dialog/dialog_state.h"

int16_t RunParamDialog() { return resultDialogFailed; }

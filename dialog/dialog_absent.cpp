// Stand-in for the settings dialog while the module has none: it reports that the
// dialog cannot be created.
#include "dialog/dialog_state.h"

int16_t RunParamDialog() { return resultDialogFailed; }

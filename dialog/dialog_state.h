// The settings dialog and the About box, as the rest of the module sees them.
#pragma once

#include <cstdint>

#include "boundary/filter_globals.h"

// Shows the settings dialog on the host's thread and returns its result: 0 OK,
// resultCancelled, resultOutOfMemory, resultDialogFailed or resultStopped.
int16_t RunParamDialog();
// Shows the About box for the About call whose block is globals->hostBlock.
void ShowAboutBox(FilterGlobals* globals);

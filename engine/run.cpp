// PLACEHOLDER: the filter run's handlers, until the run is built.
#include "engine/engine.h"

void DoPrepare(FilterGlobals*) {}
void DoStart(FilterGlobals*) {}
void DoContinue(FilterGlobals*) {}
void DoFinish(FilterGlobals*) {}

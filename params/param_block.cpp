// PLACEHOLDER: the parameter block, until it is built.
#include "params/params.h"

void DoParameters(FilterGlobals*) {}

/*
 * Returns the linked entry point's address directly, so no call can fail.
 */
#include "boundary/entry.h"
#include "tests/end_to_end/the_module.h"

EntryPoint TheModule() { return ENTRYPOINT1; }

// Natively the library is linked into its program: nothing can unload it.
#include "support/workers.h"

void KeepLibraryLoaded() {}

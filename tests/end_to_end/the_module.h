// The filter module the end-to-end tests drive: linked in natively, the built
// Wavelle.dll through the host's own loader in the Windows build.
#pragma once

#include "host/session/session.h"

EntryPoint TheModule();

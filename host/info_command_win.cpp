// PLACEHOLDER: `wavelle info`, until the property-list reader is built.
#include <cstdio>

#include "host/info_command.h"

int InfoCommand(const char*) {
    std::fprintf(stderr, "wavelle: info is not built yet\n");
    return 1;
}

/*
 * Writes one prefixed line to stderr for each message given.
 */
#include "host/cli/complain.h"

#include <cstdio>

void Complain(const std::string& message) { std::fprintf(stderr, "wavelle: %s\n", message.c_str()); }

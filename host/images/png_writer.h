// PNG files from the host's images, compressed on several threads.
#pragma once

#include <cstdio>
#include <string>

#include "host/images/image.h"

// Writes the colour and transparency planes of `image` (layer masks are left out)
// as an 8-bit PNG, gray, gray with alpha, RGB or RGBA, to `file` from its current
// position. The rows are cut into bands, each filtered row by row and deflated on
// a thread of its own, and the bands joined into one zlib stream. False, with a
// reason not naming the file, when writing or an allocation fails; the file may
// then be partly written.
bool WritePng(std::FILE* file, const HostImage& image, std::string* error);

// The host's displayProc: draws a pixel map into a device context.
#pragma once

#include "boundary/host_block.h"

// Module's preview, on the dialog's thread. Draws `sourceRect` of `map` with its
// top-left corner at (dstRow, dstCol) of `deviceContext` (an HDC). 0 when drawn,
// -1 for an unreadable map or no device context, -108 when memory is short.
int16_t DrawPixelMap(const PixelMap* map, const PixelMapRect* sourceRect, int32_t dstRow,
                     int32_t dstCol, void* deviceContext);

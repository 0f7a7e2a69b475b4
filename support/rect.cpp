// Whether a host rectangle holds no pixel; bottom and right are exclusive.
#include "boundary/support.h"

extern "C" uint8_t EmptyRect(const HostRect* rect) {
    return rect->bottom <= rect->top || rect->right <= rect->left;
}

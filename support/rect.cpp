#include "boundary/support.h"

extern "C" uint8_t EmptyRect(const HostRect* rect) {
    return rect->bottom <= rect->top || rect->right <= rect->left;
}

// HostRect in test expectations: equality, and how gtest prints one.
#pragma once

#include <ostream>

#include "boundary/host_block.h"

inline bool operator==(const HostRect& a, const HostRect& b) {
    return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

// (top, left, bottom, right)
inline void PrintTo(const HostRect& rect, std::ostream* out) {
    *out << "(" << rect.top << ", " << rect.left << ", " << rect.bottom << ", " << rect.right << ")";
}

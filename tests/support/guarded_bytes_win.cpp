/*
 * Commits whole pages for the bytes plus one more, which VirtualProtect closes to all access.
 */
#include "tests/support/guarded_bytes.h"

#include <windows.h>

#include <new>

GuardedBytes::GuardedBytes(size_t size) : size_(size) {
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    const size_t page = system.dwPageSize;
    const size_t pages = (size + page - 1) / page;
    mappingBytes_ = (pages + 1) * page;
    mapping_ = VirtualAlloc(nullptr, mappingBytes_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (!mapping_) throw std::bad_alloc();
    auto* base = static_cast<uint8_t*>(mapping_);
    DWORD old = 0;
    VirtualProtect(base + pages * page, page, PAGE_NOACCESS, &old);
    data_ = base + pages * page - size;
}

// MEM_RELEASE requires size 0 and the address VirtualAlloc returned, hence mapping_ rather than
// data_.
GuardedBytes::~GuardedBytes() { VirtualFree(mapping_, 0, MEM_RELEASE); }

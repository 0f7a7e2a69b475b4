/*
 * Maps whole pages for the bytes plus one more, which mprotect closes to all access.
 */
#include "tests/support/guarded_bytes.h"

#include <sys/mman.h>
#include <unistd.h>

#include <new>

GuardedBytes::GuardedBytes(size_t size) : size_(size) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    const size_t pages = (size + page - 1) / page;
    mappingBytes_ = (pages + 1) * page;
    void* mapping = mmap(nullptr, mappingBytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) throw std::bad_alloc();
    mapping_ = mapping;
    auto* base = static_cast<uint8_t*>(mapping_);
    mprotect(base + pages * page, page, PROT_NONE);
    // The end is page-aligned, not the start: with 4096-byte pages, 100 bytes begin at offset
    // 3996.
    data_ = base + pages * page - size;
}

GuardedBytes::~GuardedBytes() { munmap(mapping_, mappingBytes_); }

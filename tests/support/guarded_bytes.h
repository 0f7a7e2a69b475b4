// Bytes that end where readable memory ends: the page after the last byte cannot
// be read, so a load past the end fails at once, whatever the code that makes it
// (vector gathers too, which the sanitizers do not check).
#pragma once

#include <cstddef>
#include <cstdint>

class GuardedBytes {
public:
    explicit GuardedBytes(size_t size);
    ~GuardedBytes();
    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;

    uint8_t* data() { return data_; }
    size_t size() const { return size_; }

private:
    void* mapping_ = nullptr;
    size_t mappingBytes_ = 0;
    uint8_t* data_ = nullptr;
    size_t size_ = 0;
};

#pragma once

#include <cstddef>
#include <cstdio>
#include <string_view>

// Bytes that the rewrite reads by offset: a file through its window (file_window.h), or a zip
// member inflated into memory. The rewrite reads each run between two edits once, front to back.
class TByteSource {
public:
    virtual ~TByteSource() = default;

    // Up to `size` bytes from `offset` on: the count, 0 at the end, -1 on failure.
    virtual long long ReadAt(unsigned long long offset, char* data, std::size_t size) = 0;
    // The file that holds the bytes, when they lie in one, so that a long run can be copied inside
    // the system; null for bytes in memory.
    virtual std::FILE* file() const { return nullptr; }
};

// Bytes held by the caller in memory, for as long as the source is used.
class TMemoryBytes final : public TByteSource {
public:
    explicit TMemoryBytes(std::string_view bytes) : bytes_(bytes) { }

    long long ReadAt(unsigned long long offset, char* data, std::size_t size) override;

private:
    std::string_view bytes_;
};

#pragma once

#include <algorithm>
#include <cstddef>
#include <string>

#include "core/platform/file_layer.h"

// An output file that takes `capacity` bytes and then fails, as a full disk does: the write
// that crosses the limit keeps the bytes that fit and reports failure, and so does every later
// one. It keeps what it took and counts the writes, so that a test sees what reached the disk.
class TFailingOutputFile final : public TOutputFile {
public:
    explicit TFailingOutputFile(std::size_t capacity) : capacity_(capacity) { }

    bool Write(const char* data, std::size_t size) override
    {
        ++writes_;
        const std::size_t fits = std::min(size, capacity_ - taken_.size());
        taken_.append(data, fits);
        return fits == size;
    }

    bool Close() override { return true; }

    const std::string& Taken() const { return taken_; }
    std::size_t Writes() const { return writes_; }

private:
    std::size_t capacity_;
    std::string taken_;
    std::size_t writes_ = 0;
};

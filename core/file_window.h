#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

#include "core/byte_source.h"

// Reads of a file by offset, the short ones served from a window of the file held in memory.
// The rewrite reads a large file front to back in many short reads, each run between two edits
// and each line it edits, a few kilobytes and a hundred bytes apart: one system call per window
// instead of one per read. Longer reads go straight to the file, where a copy through the
// window would cost more than the call it saves.
class TFileWindow final : public TByteSource {
public:
    static constexpr std::size_t kDefaultSize = std::size_t{128} << 10;

    explicit TFileWindow(std::FILE* file, std::size_t size = kDefaultSize);

    bool HasBuffer() const { return window_ != nullptr; }
    std::FILE* file() const override { return file_; }

    // As ReadFileAt (file_layer.h): up to `size` bytes of the file from `offset` on; the count,
    // 0 at the end, -1 on failure. What the window holds is what the file held when it was read.
    long long ReadAt(unsigned long long offset, char* data, std::size_t size) override;
    // The system's words for why the last read failed, taken as it failed.
    const std::string& FailureReason() const { return failureReason_; }

private:
    long long ReadThrough(unsigned long long offset, char* data, std::size_t size);

    std::FILE* file_;
    std::string failureReason_;
    std::unique_ptr<char[]> window_;
    std::size_t capacity_;
    // Which bytes of the file the window holds.
    unsigned long long start_ = 0;
    std::size_t held_ = 0;
};

/*
 * Serves short forward reads from one in-memory block that is refilled at the offset of the first
 * read it cannot cover whole.
 */
#include "core/file_window.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/platform/file_error.h"
#include "core/platform/file_layer.h"

// A failed allocation leaves the window null, and each read then goes straight to the file.
TFileWindow::TFileWindow(std::FILE* file, std::size_t size)
    : file_(file),
      window_(new (std::nothrow) char[std::max<std::size_t>(size, 1)]),
      capacity_(std::max<std::size_t>(size, 1))
{
}

long long TFileWindow::ReadAt(unsigned long long offset, char* data, std::size_t size)
{
    const long long got = ReadThrough(offset, data, size);
    if (got < 0)
        failureReason_ = LastSystemReason();
    return got;
}

// With the default 131072 bytes, reads of 32768 or more bypass the window and leave it unchanged.
long long TFileWindow::ReadThrough(unsigned long long offset, char* data, std::size_t size)
{
    // A read of a quarter of the window or more gains little from it.
    if (window_ == nullptr || size >= capacity_ / 4)
        return ReadFileAt(file_, offset, data, size);
    if (offset < start_ || offset + size > start_ + held_) {
        const long long got = ReadFileAt(file_, offset, window_.get(), capacity_);
        if (got < 0) {
            // The failed read may have overwritten part of the buffer, so its old bytes no longer
            // count as held.
            held_ = 0;
            return -1;
        }
        start_ = offset;
        held_ = static_cast<std::size_t>(got);
    }
    // Short only where the file ends within the read.
    if (offset - start_ >= held_)
        return 0;
    // With 50 bytes held from the offset, a read of 100 returns 50.
    const std::size_t count = std::min(size, held_ - static_cast<std::size_t>(offset - start_));
    std::memcpy(data, window_.get() + (offset - start_), count);
    return static_cast<long long>(count);
}

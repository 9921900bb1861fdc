#include "core/zip/zip_stream.h"

#include <cerrno>
#include <cstring>
#include <limits>
#include <new>

#include <stdio.h>

namespace {

// Moves to `offset` past 2 GiB too: long is 32 bits on Windows.
bool SeekTo(std::FILE* file, std::uint64_t offset, int whence)
{
    // A larger value would not fit the signed offset of the cast below.
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<long long>::max()))
        return false;
#ifdef _WIN32
    return ::_fseeki64(file, static_cast<long long>(offset), whence) == 0;
#else
    return ::fseeko(file, static_cast<off_t>(offset), whence) == 0;
#endif
}

long long Position(std::FILE* file)
{
#ifdef _WIN32
    return ::_ftelli64(file);
#else
    return ::ftello(file);
#endif
}

} // namespace

bool TZipMemorySource::ReadAt(std::uint64_t offset, char* data, std::size_t size)
{
    // Subtracting rather than adding keeps a huge size from wrapping: of 10 bytes, offset 8 leaves
    // 2, so size 3 fails.
    if (offset > bytes_.size() || size > bytes_.size() - offset)
        return false;
    if (size > 0)
        std::memcpy(data, bytes_.data() + offset, size);
    return true;
}

TZipFileSource::TZipFileSource(std::FILE* file) : file_(file)
{
    if (file_ == nullptr || !SeekTo(file_, 0, SEEK_END))
        return;
    const long long end = Position(file_);
    if (end < 0)
        return;
    size_ = static_cast<std::uint64_t>(end);
    valid_ = true;
}

bool TZipFileSource::ReadAt(std::uint64_t offset, char* data, std::size_t size)
{
    if (!valid_ || offset > size_ || size > size_ - offset)
        return false;
    if (size == 0)
        return true;
    // The C library's words for why, as the system gave them: this unit stands on the C library
    // alone.
    if (!SeekTo(file_, offset, SEEK_SET)) {
        failureReason_ = std::strerror(errno);
        return false;
    }
    if (std::fread(data, 1, size, file_) == size)
        return true;
    // Short of the end, the read failed; at it, the file is shorter than it was and the system
    // has nothing to say. The Windows C library fails a read of a write-only stream without
    // marking the stream's error, so the end is what tells the two apart.
    if (!std::feof(file_))
        failureReason_ = std::strerror(errno);
    return false;
}

bool TZipStringSink::Write(const char* data, std::size_t size)
{
    try {
        bytes_.append(data, size);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

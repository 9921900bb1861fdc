#include <algorithm>
#include <memory>
#include <new>

#include "core/platform/file_layer.h"

bool TOutputFile::CopyFrom(std::FILE* source, unsigned long long offset, unsigned long long size)
{
    // Large enough that the system calls cost nothing beside the bytes, small enough to stay in
    // the processor's cache between the read and the write.
    constexpr std::size_t kBlockSize = std::size_t{64} << 10;
    if (size == 0)
        return true;
    std::unique_ptr<char[]> block(new (std::nothrow) char[kBlockSize]);
    if (block == nullptr)
        return false;
    while (size > 0) {
        const std::size_t wanted = static_cast<std::size_t>(std::min<unsigned long long>(size, kBlockSize));
        const long long got = ReadFileAt(source, offset, block.get(), wanted);
        if (got <= 0 || !Write(block.get(), static_cast<std::size_t>(got)))
            return false;
        offset += static_cast<unsigned long long>(got);
        size -= static_cast<unsigned long long>(got);
    }
    return true;
}

/*
 * Copies stretches of in-memory bytes out by offset.
 */
#include "core/byte_source.h"

#include <algorithm>
#include <cstring>

long long TMemoryBytes::ReadAt(unsigned long long offset, char* data, std::size_t size)
{
    // Past the end, the subtraction below would wrap to a huge count.
    if (offset >= bytes_.size())
        return 0;
    const std::size_t count = std::min<std::size_t>(size, bytes_.size() - static_cast<std::size_t>(offset));
    std::memcpy(data, bytes_.data() + offset, count);
    return static_cast<long long>(count);
}

#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include <zlib.h>

// The block in which member data is read, inflated, deflated and copied: large enough that
// calls cost nothing next to the bytes, small enough to stay in the processor's cache.
inline constexpr std::size_t kZipBlockSize = std::size_t{64} << 10;

namespace zip_block {

// zlib's CRC-32 over any size (its own length type may be 32 bits).
inline std::uint32_t Crc32(std::uint32_t crc, const char* data, std::size_t size)
{
    uLong value = crc;
    while (size > 0) {
        const uInt chunk = static_cast<uInt>(std::min<std::size_t>(size, kZipBlockSize));
        value = ::crc32(value, reinterpret_cast<const Bytef*>(data), chunk);
        data += chunk;
        size -= chunk;
    }
    return static_cast<std::uint32_t>(value);
}

} // namespace zip_block

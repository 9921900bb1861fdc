#pragma once

#include <bit>
#include <cstddef>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define TAVORINE_BYTE_SEARCH_SSE2 1
#endif

// Finding one byte in the short texts of a GPX file: its lines are a hundred bytes or so, and
// the scan looks through every one of them for its line feed and for each "<". A call of the
// C library's search costs more than the bytes themselves at that length; these look at sixteen
// bytes at a time in place, and never read outside the text.

#ifdef TAVORINE_BYTE_SEARCH_SSE2
// Which of the sixteen bytes from `data` are `byte`, as bits, the first byte lowest.
inline unsigned GroupHits(const char* data, char byte)
{
    return static_cast<unsigned>(_mm_movemask_epi8(
        _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data)), _mm_set1_epi8(byte))));
}
#endif

// Calls `found(at)` for every place of `byte` in the `size` bytes at `data`, in order, until it
// returns false. Gives whether the end of the text was reached.
template <typename TFound> inline bool ForEachByteUntil(const char* data, std::size_t size, char byte, TFound&& found)
{
    std::size_t at = 0;
#ifdef TAVORINE_BYTE_SEARCH_SSE2
    constexpr std::size_t kGroup = 16;
    if (size >= kGroup) {
        const auto each_hit = [&](unsigned hits) {
            for (; hits != 0; hits &= hits - 1) {
                if (!found(at + static_cast<std::size_t>(std::countr_zero(hits))))
                    return false;
            }
            return true;
        };
        for (; size - at >= kGroup; at += kGroup) {
            if (!each_hit(GroupHits(data + at, byte)))
                return false;
        }
        // The last group ends with the text, overlapping bytes already looked at.
        return at == size || each_hit(GroupHits(data + size - kGroup, byte) >> (kGroup - (size - at)));
    }
#endif
    for (; at < size; ++at) {
        if (data[at] == byte && !found(at))
            return false;
    }
    return true;
}

// Calls `found(at)` for every place of `byte` in the `size` bytes at `data`, in order.
template <typename TFound> inline void ForEachByte(const char* data, std::size_t size, char byte, TFound&& found)
{
    ForEachByteUntil(data, size, byte, [&](std::size_t at) {
        found(at);
        return true;
    });
}

// The first place of `byte` in the `size` bytes at `data`, or `size` when there is none.
inline std::size_t FindByte(const char* data, std::size_t size, char byte)
{
    std::size_t first = size;
    ForEachByteUntil(data, size, byte, [&](std::size_t at) {
        first = at;
        return false;
    });
    return first;
}

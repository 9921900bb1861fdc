#pragma once

#include <bit>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define TAVORINE_BYTE_SEARCH_SSE2 1
#endif

// Finding one byte in the short texts of a GPX file: its lines are a hundred bytes or so, and
// the scan looks through every one of them for its line feed and for each "<". A call of the
// C library's search costs more than the bytes themselves at that length; these look at sixteen
// bytes at a time in place, and never read outside the text.

// Calls `found(at)` for every place of `byte` in the `size` bytes at `data`, in order.
template <typename TFound> inline void ForEachByte(const char* data, std::size_t size, char byte, TFound&& found)
{
    std::size_t at = 0;
#ifdef TAVORINE_BYTE_SEARCH_SSE2
    constexpr std::size_t kGroup = 16;
    if (size >= kGroup) {
        const __m128i wanted = _mm_set1_epi8(byte);
        const auto places = [&](std::size_t from) {
            return static_cast<unsigned>(_mm_movemask_epi8(
                _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + from)), wanted)));
        };
        for (; size - at >= kGroup; at += kGroup) {
            for (unsigned hits = places(at); hits != 0; hits &= hits - 1)
                found(at + static_cast<std::size_t>(std::countr_zero(hits)));
        }
        // The last group ends with the text, overlapping bytes already looked at.
        if (at < size) {
            const std::size_t from = size - kGroup;
            for (unsigned hits = places(from) >> (at - from); hits != 0; hits &= hits - 1)
                found(at + static_cast<std::size_t>(std::countr_zero(hits)));
        }
        return;
    }
#endif
    for (; at < size; ++at) {
        if (data[at] == byte)
            found(at);
    }
}

// The first place of `byte` in the `size` bytes at `data`, or `size` when there is none.
inline std::size_t FindByte(const char* data, std::size_t size, char byte)
{
#ifdef TAVORINE_BYTE_SEARCH_SSE2
    constexpr std::size_t kGroup = 16;
    if (size >= kGroup) {
        const __m128i wanted = _mm_set1_epi8(byte);
        const auto places = [&](std::size_t from) {
            return static_cast<unsigned>(_mm_movemask_epi8(
                _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + from)), wanted)));
        };
        std::size_t at = 0;
        for (; size - at >= kGroup; at += kGroup) {
            if (const unsigned hits = places(at); hits != 0)
                return at + static_cast<std::size_t>(std::countr_zero(hits));
        }
        if (at < size) {
            const std::size_t from = size - kGroup;
            if (const unsigned hits = places(from) >> (at - from); hits != 0)
                return at + static_cast<std::size_t>(std::countr_zero(hits));
        }
        return size;
    }
#endif
    const auto* place = static_cast<const char*>(std::memchr(data, byte, size));
    return place != nullptr ? static_cast<std::size_t>(place - data) : size;
}

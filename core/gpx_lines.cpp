#include "core/gpx_lines.h"

#include <bit>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define TAVORINE_LINES_SSE2 1
#endif

namespace {

// Records `at` as the first place of `tag` when the line continues there with it. The tag's
// length is known here, so the comparison is a few instructions rather than a call: most lines
// hold a "<" that starts none of the tags, and this runs for every one of them.
template <const std::string_view& tag> void NoteFirst(std::size_t& first, std::string_view line, std::size_t at)
{
    constexpr std::size_t length = tag.size();
    if (first != TGpxLineTags::npos || line.size() - at < length)
        return;
    const char* here = line.data() + at;
    for (std::size_t i = 2; i < length; ++i) {
        if (here[i] != tag[i])
            return;
    }
    first = at;
}

} // namespace

TGpxLineTags FindGpxLineTags(std::string_view line)
{
    TGpxLineTags tags;
    // The byte after "<" tells which of the tags can start here; every tag is tested only where
    // it can be, and only until its first place is known. Those two bytes are known to match;
    // the rest is compared.
    const auto look_at = [&](std::size_t at) {
        if (at + 1 >= line.size())
            return;
        switch (line[at + 1]) {
        case 'w': NoteFirst<kWaypointOpening>(tags.waypointOpening, line, at); break;
        case '/': NoteFirst<kWaypointClosing>(tags.waypointClosing, line, at); break;
        case 'n': NoteFirst<kNameOpening>(tags.name, line, at); break;
        case 'd': NoteFirst<kDescriptionOpening>(tags.description, line, at); break;
        case 'g': NoteFirst<kCacheNameOpening>(tags.cacheName, line, at); break;
        default: break;
        }
    };
    std::size_t at = 0;
#ifdef TAVORINE_LINES_SSE2
    // Sixteen bytes at a time: a line holds a "<" every fifty bytes or so, and a search call for
    // each of them cost more than looking at the bytes.
    constexpr std::size_t kGroup = 16;
    const __m128i opening = _mm_set1_epi8('<');
    for (; line.size() - at >= kGroup; at += kGroup) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line.data() + at));
        for (auto found = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, opening))); found != 0;
             found &= found - 1)
            look_at(at + static_cast<std::size_t>(std::countr_zero(found)));
    }
#endif
    for (at = line.find('<', at); at != std::string_view::npos; at = line.find('<', at + 1))
        look_at(at);
    return tags;
}

TElementText ElementTextAt(std::string_view line, std::size_t tag)
{
    TElementText found;
    if (tag == std::string_view::npos)
        return found;
    found.kind = TElementText::TKind::Unfinished;
    const std::size_t close_bracket = line.find('>', tag);
    if (close_bracket == std::string_view::npos)
        return found;
    const std::size_t end = line.find("</", close_bracket + 1);
    if (end == std::string_view::npos)
        return found;
    found.kind = TElementText::TKind::Found;
    found.begin = close_bracket + 1;
    found.length = end - found.begin;
    return found;
}

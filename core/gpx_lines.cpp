#include "core/gpx_lines.h"

#include "core/byte_search.h"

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
    ForEachByte(line.data(), line.size(), '<', look_at);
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

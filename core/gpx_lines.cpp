#include "core/gpx_lines.h"

namespace {

// Records `at` as the first place of `tag` when the line continues there with it.
void NoteFirst(std::size_t& first, std::string_view line, std::size_t at, std::string_view tag)
{
    if (first == TGpxLineTags::npos && line.substr(at, tag.size()) == tag)
        first = at;
}

} // namespace

TGpxLineTags FindGpxLineTags(std::string_view line)
{
    TGpxLineTags tags;
    for (std::size_t at = line.find('<'); at != std::string_view::npos; at = line.find('<', at + 1)) {
        if (at + 1 >= line.size())
            break;
        // The byte after "<" tells which of the tags can start here; every tag is tested only
        // where it can be, and only until its first place is known.
        switch (line[at + 1]) {
        case 'w': NoteFirst(tags.waypointOpening, line, at, kWaypointOpening); break;
        case '/': NoteFirst(tags.waypointClosing, line, at, kWaypointClosing); break;
        case 'n': NoteFirst(tags.name, line, at, kNameOpening); break;
        case 'd': NoteFirst(tags.description, line, at, kDescriptionOpening); break;
        case 'g': NoteFirst(tags.cacheName, line, at, kCacheNameOpening); break;
        default: break;
        }
    }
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

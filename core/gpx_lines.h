#pragma once

#include <cstddef>
#include <string_view>

// How the scanner and the rewriter recognise things in a GPX line: plain case-sensitive
// substring tests, never an XML parse. Both use these, so they agree on every line.

inline constexpr std::string_view kWaypointOpening = "<wpt";
inline constexpr std::string_view kWaypointClosing = "</wpt";
inline constexpr std::string_view kNameOpening = "<name";
inline constexpr std::string_view kDescriptionOpening = "<desc";
inline constexpr std::string_view kCacheNameOpening = "<groundspeak:name";

// Where each tag the program looks for first occurs in a line, npos where it does not: the
// same positions as a search for each tag, found in one pass over the line's "<" characters.
// Five separate searches would walk a long line five times, and the GPX lines are most of
// what a run reads.
struct TGpxLineTags {
    static constexpr std::size_t npos = std::string_view::npos;

    std::size_t waypointOpening = npos;
    std::size_t waypointClosing = npos;
    std::size_t name = npos;
    std::size_t description = npos;
    std::size_t cacheName = npos;
};

TGpxLineTags FindGpxLineTags(std::string_view line);

// The text of an element that stands whole on one line: what lies between the first ">" after
// the element's tag and the first "</" after that ">".
struct TElementText {
    enum class TKind {
        Absent,     // the line does not hold the tag
        Unfinished, // it does, but the ">" or the "</" after it is missing
        Found
    };
    TKind kind = TKind::Absent;
    std::size_t begin = 0;
    std::size_t length = 0;
};

// The element text for a tag that starts at `tag` (npos: the line does not hold it).
TElementText ElementTextAt(std::string_view line, std::size_t tag);

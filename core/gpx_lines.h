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

inline bool Contains(std::string_view line, std::string_view text)
{
    return line.find(text) != std::string_view::npos;
}

// The text of an element that stands whole on one line: what lies between the first ">" after
// the first occurrence of `opening` and the first "</" after that ">".
struct TElementText {
    enum class TKind {
        Absent,     // the line does not hold `opening`
        Unfinished, // it does, but the ">" or the "</" after it is missing
        Found
    };
    TKind kind = TKind::Absent;
    std::size_t begin = 0;
    std::size_t length = 0;
};

inline TElementText FindElementText(std::string_view line, std::string_view opening)
{
    TElementText found;
    const std::size_t tag = line.find(opening);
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

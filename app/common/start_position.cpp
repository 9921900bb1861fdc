/*
 * Places a window by arithmetic alone, with no state kept between calls. StartPosition fills a
 * missing stored edge from the centre through StoredPlace, then keeps that place only if
 * TitleBarCanBeReached finds it on some work area.
 */
#include "app/common/start_position.h"

#include <algorithm>
#include <cstdint>

// Stored positions may be anything a 32-bit number holds: edges are added up in 64 bits, where
// a window's far edge cannot overflow.

namespace {

bool Overlap(std::int64_t start, std::int64_t length, std::int64_t otherStart, std::int64_t otherEnd)
{
    // Both ranges leave out their far end, so ranges that only touch do not overlap: a window at
    // -800, 800 wide, ends at 0 and misses an area that starts there.
    return start < otherEnd && otherStart < start + length;
}

} // namespace

TScreenPoint CentredPosition(const TScreenRect& area, TScreenSize window)
{
    return {area.left + (area.right - area.left - window.width) / 2,
        area.top + (area.bottom - area.top - window.height) / 2};
}

bool TitleBarCanBeReached(
    TScreenPoint topLeft, int width, int titleBarHeight, const std::vector<TScreenRect>& workAreas)
{
    // A height of 0 counts as one row; an empty range starting exactly at an area's top would not
    // overlap it.
    const int height = std::max(1, titleBarHeight);
    return std::any_of(workAreas.cbegin(), workAreas.cend(), [&](const TScreenRect& area) {
        return Overlap(topLeft.x, width, area.left, area.right) && Overlap(topLeft.y, height, area.top, area.bottom);
    });
}

TScreenPoint StoredPlace(std::optional<int> left, std::optional<int> top, TScreenPoint centred)
{
    return {left.value_or(centred.x), top.value_or(centred.y)};
}

TScreenPoint StartPosition(std::optional<int> left, std::optional<int> top, TScreenPoint centred, int width,
    int titleBarHeight, const std::vector<TScreenRect>& workAreas)
{
    if (!left && !top)
        return centred;
    const TScreenPoint stored = StoredPlace(left, top, centred);
    return TitleBarCanBeReached(stored, width, titleBarHeight, workAreas) ? stored : centred;
}

TScreenPoint RecentredHalves(TScreenPoint start, TCentredHalves centred, TScreenPoint centre)
{
    return {centred.x ? centre.x : start.x, centred.y ? centre.y : start.y};
}

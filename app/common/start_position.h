#pragma once

#include <optional>
#include <vector>

// Where the main window starts: the arithmetic alone, on plain rectangles, so that every front
// end places its window by the same rule and tests can try monitors that no test machine has.
// All in one unit of screen pixels, of the window's outer frame.

struct TScreenPoint {
    int x = 0;
    int y = 0;
    bool operator==(const TScreenPoint&) const = default;
};

struct TScreenSize {
    int width = 0;
    int height = 0;
};

// As Windows keeps a rectangle: `right` and `bottom` are the first pixels outside it.
struct TScreenRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// The top left corner that puts a window of `window` size in the middle of `area`: each half
// dropped toward zero, so a window larger than the area starts before its edge.
TScreenPoint CentredPosition(const TScreenRect& area, TScreenSize window);

// True when some part of the title bar of a window at `topLeft`, `width` wide and
// `titleBarHeight` high, lies on one of `workAreas`, so that the user can take hold of the
// window and drag it. A window without a title bar of its own is held by its top row.
bool TitleBarCanBeReached(
    TScreenPoint topLeft, int width, int titleBarHeight, const std::vector<TScreenRect>& workAreas);

// The stored left and top edges, a missing one keeping its half of `centred`.
TScreenPoint StoredPlace(std::optional<int> left, std::optional<int> top, TScreenPoint centred);

// Where the window starts, given the stored left and top edges (either may be missing), the
// centred place, the window's outer width and its title bar height. Stored positions are taken
// as they are, even partly off the screen: they are where the user left the window. Only a
// place that would put the whole title bar off every work area (a monitor that has gone) is
// passed over for the centre, where the user can reach the window.
TScreenPoint StartPosition(std::optional<int> left, std::optional<int> top, TScreenPoint centred, int width,
    int titleBarHeight, const std::vector<TScreenRect>& workAreas);

// Which halves of the start position follow the centre rather than a stored edge.
struct TCentredHalves {
    bool x = true;
    bool y = true;
};

// Where a window that started at `start` goes once the centre is known better (a window
// system tells a window's frame only once it is on the screen): each half that followed the
// centre takes `centre`'s, and a stored half stays where the user left it.
TScreenPoint RecentredHalves(TScreenPoint start, TCentredHalves centred, TScreenPoint centre);

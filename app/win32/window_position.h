#pragma once

#include <windows.h>

#include <optional>
#include <vector>

// Where the main window starts: the arithmetic alone, free of any window, so that it can be
// checked for monitors that the test machine does not have. All in screen pixels, of the
// window's outer frame.

// The left and top edges that put a window of `window` size in the middle of a screen of
// `screen` size: each half dropped toward zero, so a window larger than the screen starts
// before its edge.
POINT CentredPosition(SIZE screen, SIZE window);

// The same on the primary monitor, as the system tells its size.
POINT CentredOnPrimaryScreen(SIZE window);

// True when some part of the title bar of a window at `topLeft`, `width` wide and
// `titleBarHeight` high, lies on one of `workAreas`, so that the user can take hold of the
// window and drag it.
bool TitleBarCanBeReached(POINT topLeft, int width, int titleBarHeight, const std::vector<RECT>& workAreas);

// Where the window starts, given the stored left and top edges (either may be missing; a
// missing one keeps its half of `centred`), the centred place, the window's outer size and
// its title bar height. Stored positions are taken as they are, even partly off the screen:
// they are where the user left the window. Only a place that would put the whole title bar
// off every work area (a monitor that has gone) is passed over for the centre, where the user
// can reach the window.
POINT StartPosition(std::optional<int> left, std::optional<int> top, POINT centred, SIZE window, int titleBarHeight,
    const std::vector<RECT>& workAreas);

// The work areas of the monitors now attached: each monitor less its task bars.
std::vector<RECT> MonitorWorkAreas();

#pragma once

#include <windows.h>

#include <vector>

#include "app/common/start_position.h"

// Where the main window starts, as the system tells the monitors: the rule itself is
// app/common/start_position.h. All in screen pixels, of the window's outer frame.

// The left and top edges that put a window of `window` size in the middle of the primary
// monitor.
POINT CentredOnPrimaryScreen(SIZE window);

// The work areas of the monitors now attached: each monitor less its task bars.
std::vector<TScreenRect> MonitorWorkAreas();

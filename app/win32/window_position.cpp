#include "app/win32/window_position.h"

#include <algorithm>
#include <cstdint>

// Stored positions may be anything a 32-bit number holds: edges are added up in 64 bits, where
// a window's far edge cannot overflow.

namespace {

bool Overlap(std::int64_t start, std::int64_t length, std::int64_t otherStart, std::int64_t otherEnd)
{
    return start < otherEnd && otherStart < start + length;
}

BOOL CALLBACK AddWorkArea(HMONITOR monitor, HDC, LPRECT, LPARAM areas)
{
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (GetMonitorInfoW(monitor, &info))
        reinterpret_cast<std::vector<RECT>*>(areas)->push_back(info.rcWork);
    return TRUE;
}

} // namespace

POINT CentredPosition(SIZE screen, SIZE window)
{
    return {(screen.cx - window.cx) / 2, (screen.cy - window.cy) / 2};
}

POINT CentredOnPrimaryScreen(SIZE window)
{
    return CentredPosition({GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}, window);
}

bool TitleBarCanBeReached(POINT topLeft, int width, int titleBarHeight, const std::vector<RECT>& workAreas)
{
    // A window without a title bar of its own is still held by its top row of pixels.
    const int height = std::max(1, titleBarHeight);
    return std::any_of(workAreas.cbegin(), workAreas.cend(), [&](const RECT& area) {
        return Overlap(topLeft.x, width, area.left, area.right) && Overlap(topLeft.y, height, area.top, area.bottom);
    });
}

POINT StartPosition(std::optional<int> left, std::optional<int> top, POINT centred, SIZE window, int titleBarHeight,
    const std::vector<RECT>& workAreas)
{
    if (!left && !top)
        return centred;
    const POINT stored{left.value_or(centred.x), top.value_or(centred.y)};
    return TitleBarCanBeReached(stored, window.cx, titleBarHeight, workAreas) ? stored : centred;
}

std::vector<RECT> MonitorWorkAreas()
{
    std::vector<RECT> areas;
    EnumDisplayMonitors(nullptr, nullptr, &AddWorkArea, reinterpret_cast<LPARAM>(&areas));
    return areas;
}

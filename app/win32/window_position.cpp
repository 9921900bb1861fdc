/*
 * Turns what Windows reports of the monitors into the points and rectangles of the start-position
 * rule.
 */
#include "app/win32/window_position.h"

namespace {

BOOL CALLBACK AddWorkArea(HMONITOR monitor, HDC, LPRECT, LPARAM areas)
{
    MONITORINFO info{};
    // GetMonitorInfoW fails unless the structure's size is set first.
    info.cbSize = sizeof(info);
    if (GetMonitorInfoW(monitor, &info)) {
        const RECT& work = info.rcWork;
        reinterpret_cast<std::vector<TScreenRect>*>(areas)->push_back({work.left, work.top, work.right, work.bottom});
    }
    // Going on after a failed query leaves out just that monitor, not the ones after it.
    return TRUE;
}

} // namespace

POINT CentredOnPrimaryScreen(SIZE window)
{
    const TScreenPoint place
        = CentredPosition({0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}, {window.cx, window.cy});
    return {place.x, place.y};
}

std::vector<TScreenRect> MonitorWorkAreas()
{
    std::vector<TScreenRect> areas;
    EnumDisplayMonitors(nullptr, nullptr, &AddWorkArea, reinterpret_cast<LPARAM>(&areas));
    return areas;
}

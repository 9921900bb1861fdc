#include <optional>
#include <string>

#include "app/win32/main.h"
#include "app/win32/main_resource.h"
#include "app/win32/registry_key.h"
#include "app/win32/window_position.h"
#include "app/common/main_settings.h"
#include "app/common/start_position.h"
#include "core/platform/win32/win32_file.h"

// The settings kept between runs (app/common/main_settings.h) in the user's registry, applied
// to the window and taken from it. A value that cannot be read is reported and its part of the
// window keeps its default, so that one bad value never locks the user out: the next close
// writes all four again and so mends the store.

namespace {

// A minimised window stands far off the screen; where it comes back to is its place.
// Windows keeps that place in the coordinates of the monitor's work area.
POINT PlaceOfMinimised(HWND window)
{
    WINDOWPLACEMENT placement{};
    placement.length = sizeof(placement);
    GetWindowPlacement(window, &placement);
    POINT place{placement.rcNormalPosition.left, placement.rcNormalPosition.top};
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    if (GetMonitorInfoW(MonitorFromRect(&placement.rcNormalPosition, MONITOR_DEFAULTTOPRIMARY), &monitor)) {
        place.x += monitor.rcWork.left - monitor.rcMonitor.left;
        place.y += monitor.rcWork.top - monitor.rcMonitor.top;
    }
    return place;
}

} // namespace

// Where the window's frame stands, or would stand again were it not minimised.
POINT TWin_Main::RestingPlace() const
{
    if (IsIconic(window_))
        return PlaceOfMinimised(window_);
    RECT frame{};
    GetWindowRect(window_, &frame);
    return {frame.left, frame.top};
}

void TWin_Main::LoadSettings()
{
    TRegistryKey key(kSettingsKeyPath, [this](const std::wstring& text) { ReportError(text); });
    const TMainSettings stored = LoadMainSettings(key);
    std::wstring path;
    if (stored.gpxpath && ToWide(*stored.gpxpath, path))
        SetDlgItemTextW(window_, IDC_GPXPATH, path.c_str());
    if (stored.placement)
        ChoosePlacement(*stored.placement);
    if (!stored.left && !stored.top)
        return;
    RECT frame{};
    GetWindowRect(window_, &frame);
    const TScreenPoint place = StartPosition(stored.left, stored.top, {frame.left, frame.top}, frame.right - frame.left,
        GetSystemMetrics(SM_CYCAPTION), MonitorWorkAreas());
    SetWindowPos(window_, nullptr, place.x, place.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TWin_Main::SaveSettings()
{
    // The window closes all the same when the registry refuses a value.
    const POINT place = RestingPlace();
    TRegistryKey key(kSettingsKeyPath, [this](const std::wstring& text) { ReportError(text); });
    SaveMainSettings(key, {FromWide(PathText()), ChosenPlacement(), place.x, place.y});
}

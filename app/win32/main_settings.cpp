#include <optional>
#include <string>

#include "app/win32/main.h"
#include "app/win32/main_resource.h"
#include "app/win32/registry_key.h"
#include "app/win32/window_position.h"

// The settings kept between runs, in the user's registry: the path, where the rating goes and
// the window's place. Each value is applied on its own. A value that cannot be read is
// reported and its part of the window keeps its default, so that one bad value never locks
// the user out: the next close writes all four again and so mends the store.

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
    if (!key.IsOpen())
        return;

    if (const std::optional<std::wstring> path = key.ReadString(L"gpxpath"))
        SetDlgItemTextW(window_, IDC_GPXPATH, path->c_str());
    if (const std::optional<bool> beginning = key.ReadBool(L"option_beginning")) {
        ChoosePlacement(*beginning ? TPlacement::beginning : TPlacement::end);
    }
    // Stored positions are taken as they are, even partly off the screen: they are where the
    // user left the window. Only a place whose title bar is on no monitor at all (a monitor
    // that has gone) is passed over for the centre, where the user can reach the window.
    const std::optional<std::int32_t> left = key.ReadInteger(L"left");
    const std::optional<std::int32_t> top = key.ReadInteger(L"top");
    if (!left && !top)
        return;
    RECT frame{};
    GetWindowRect(window_, &frame);
    const SIZE size{frame.right - frame.left, frame.bottom - frame.top};
    const POINT centred{frame.left, frame.top};
    const POINT place = StartPosition(left, top, centred, size, GetSystemMetrics(SM_CYCAPTION), MonitorWorkAreas());
    SetWindowPos(window_, nullptr, place.x, place.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TWin_Main::SaveSettings()
{
    TRegistryKey key(kSettingsKeyPath, [this](const std::wstring& text) { ReportError(text); });
    if (!key.IsOpen())
        return;

    // After a refused write the store is in trouble: one report is enough, and the window
    // closes all the same.
    if (!key.WriteString(L"gpxpath", PathText()))
        return;
    if (!key.WriteBool(L"option_beginning", ChosenPlacement() == TPlacement::beginning))
        return;
    const POINT place = RestingPlace();
    if (!key.WriteInteger(L"left", place.x))
        return;
    key.WriteInteger(L"top", place.y);
}

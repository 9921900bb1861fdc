/*
 * Judges by plain string work whether Windows would keep a file under a given name; the name check
 * looks at length, ending and characters before it turns to the device check.
 */
#include "core/platform/windows_file_name.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

bool IsWindowsDeviceName(std::string_view name)
{
    // Cut at the first dot, then stripped of blanks: "nul .tar.gz" gives "nul", which the
    // upper-casing makes "NUL", a device.
    std::string stem(name.substr(0, name.find('.')));
    while (!stem.empty() && stem.back() == ' ')
        stem.pop_back();
    std::transform(stem.begin(), stem.end(), stem.begin(), [](unsigned char c) { return std::toupper(c); });
    constexpr std::array<std::string_view, 6> kDevices{"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    if (std::find(kDevices.begin(), kDevices.end(), stem) != kDevices.end())
        return true;
    return stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0)
        && std::isdigit(static_cast<unsigned char>(stem[3])) != 0;
}

bool IsWindowsFileName(std::string_view name)
{
    if (name.empty() || name.back() == '.' || name.back() == ' ')
        return false;
    const bool refused = std::any_of(name.begin(), name.end(), [](char c) {
        // Without the cast, a UTF-8 byte such as 0xC3 could be negative and pass for a control
        // character.
        return static_cast<unsigned char>(c) < 0x20 || kWindowsRefusedCharacters.find(c) != std::string_view::npos;
    });
    return !refused && !IsWindowsDeviceName(name);
}

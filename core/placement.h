#pragma once

#include <algorithm>
#include <iterator>
#include <optional>
#include <string_view>

// Where a rating goes in a rated text: "(4.5) Old Mill" or "Old Mill (4.5)". One type from the
// rewriter through the window's option buttons and the stored setting to the command line.
enum class TPlacement { beginning, end };

// Every placement in the order that the front ends offer it, under the name by which the
// command line asks for it (--name) and the window names its option button (option_name).
// A new placement is a new row here, its text edit in the rewriter and its option button.
struct TPlacementName {
    TPlacement placement;
    std::string_view name;
};
inline constexpr TPlacementName kPlacements[] = {{TPlacement::beginning, "beginning"}, {TPlacement::end, "end"}};

// The choice of a user who made none.
inline constexpr TPlacement kDefaultPlacement = TPlacement::end;

// The place of `placement` in kPlacements; nullopt for a value that is no placement at all.
inline std::optional<int> PlacementIndex(TPlacement placement)
{
    const auto found = std::find_if(std::begin(kPlacements), std::end(kPlacements),
        [placement](const TPlacementName& row) { return row.placement == placement; });
    if (found == std::end(kPlacements))
        return std::nullopt;
    return static_cast<int>(found - std::begin(kPlacements));
}

inline std::optional<TPlacement> PlacementNamed(std::string_view name)
{
    for (const TPlacementName& row : kPlacements) {
        if (row.name == name)
            return row.placement;
    }
    return std::nullopt;
}

#include "app/common/main_settings.h"

// The store keeps the placement as the number option_beginning, as it always has: 1 for the
// beginning and 0 for any other choice; any number but 0 reads back as the beginning, 0 as the
// end.

TMainSettings LoadMainSettings(TSettingsStore& store)
{
    TMainSettings settings;
    if (!store.IsOpen())
        return settings;
    settings.gpxpath = store.ReadString("gpxpath");
    if (const std::optional<std::int32_t> beginning = store.ReadInteger("option_beginning"))
        settings.placement = *beginning != 0 ? TPlacement::beginning : TPlacement::end;
    settings.left = store.ReadInteger("left");
    settings.top = store.ReadInteger("top");
    return settings;
}

void SaveMainSettings(TSettingsStore& store, const TMainSettings& settings)
{
    if (!store.IsOpen())
        return;
    if (!store.WriteString("gpxpath", settings.gpxpath.value_or(std::string())))
        return;
    if (!store.WriteInteger("option_beginning", settings.placement == TPlacement::beginning ? 1 : 0))
        return;
    if (!store.WriteInteger("left", settings.left.value_or(0)))
        return;
    store.WriteInteger("top", settings.top.value_or(0));
}

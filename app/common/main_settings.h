#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/placement.h"

// Where the main window's settings are kept: the user's own store of the platform (the
// registry, or what QSettings keeps there). Texts are UTF-8. A read gives nullopt for a value
// that is absent, or that is there but cannot be read, which the store has then reported; a
// write gives false, after the store's report, when the store refused it.
class TSettingsStore {
public:
    virtual ~TSettingsStore() = default;

    // A store that cannot be written counts as not open, so that the program never starts from
    // settings that it could not save again.
    virtual bool IsOpen() const = 0;

    virtual std::optional<std::string> ReadString(const char* name) = 0;
    virtual std::optional<std::int32_t> ReadInteger(const char* name) = 0;

    virtual bool WriteString(const char* name, const std::string& value) = 0;
    virtual bool WriteInteger(const char* name, std::int32_t value) = 0;
};

// The settings kept between runs: the path, where the rating goes and the left and top edges of
// the window's frame. Each is applied on its own: a value that is missing, or that could not be
// read, leaves its part of the window as it was.
struct TMainSettings {
    std::optional<std::string> gpxpath;
    std::optional<TPlacement> placement;
    std::optional<std::int32_t> left;
    std::optional<std::int32_t> top;
};

// Reads the four values, in the order in which they are saved; nothing from a store that is
// not open.
TMainSettings LoadMainSettings(TSettingsStore& store);

// Writes all four: a missing path as an empty one, a missing placement as not the beginning, a
// missing edge as 0. Nothing into a store that is not open; after a refused write the store is
// in trouble, and one report is enough: the values after it are not written.
void SaveMainSettings(TSettingsStore& store, const TMainSettings& settings);

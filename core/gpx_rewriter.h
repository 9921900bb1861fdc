#pragma once

#include <string>
#include <string_view>

#include "core/placement.h"

class TGpxLayout;
class TMessenger;
class TWaypoints;

// Rewrites the GPX file at `path` so that the description and the cache name of every rated
// waypoint of `list` carry its rating, with CR LF line ends. The copy is written in this user's
// private folder under `temporary_folder` and takes the file's place only whole; returns
// whether it did. On every failure the file keeps its old content and a warning was shown.
// `scanned`, the layout that the scan of the file made (gpx_layout.h), spares a second reading
// when it fits the file as it is now; otherwise the file is read for its layout first.
bool RewriteGpxWithRatings(const std::string& path, TPlacement placement, const TWaypoints& list,
    const std::string& temporary_folder, TMessenger& messenger, const TGpxLayout* scanned = nullptr);

// Puts `rating` into an element's `text` at `placement`, escaped for where it goes: inside the
// CDATA section when the text is one, as character references otherwise. A value that is no
// placement leaves the text as it is.
void AddRatingToText(std::string& text, std::string_view rating, TPlacement placement);

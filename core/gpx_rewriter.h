#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "core/gpx_rewrite_stream.h"
#include "core/placement.h"
#include "core/platform/file_layer.h"

class TGpxLayout;
class TMessenger;
class TWaypoints;

// Rewrites the GPX file at `path` so that the description and the cache name of every rated
// waypoint of `list` carry its rating, with CR LF line ends. The copy is written in this user's
// private folder under `temporary_folder` and takes the file's place only whole; returns
// whether it did. On every failure the file keeps its old content and a warning was shown.
// `scanned`, the layout that the scan of the file made (gpx_layout.h), spares a second reading
// when it fits the file as it is now; otherwise the file is read for its layout first.
// The failure's message comes after every file, lock and copy of the rewrite was let go. While
// another run writes its copy, the rewrite waits a turn of `wait` at a time; a turn that ends
// the wait ends the rewrite without a message, the file as it was.
bool RewriteGpxWithRatings(const std::string& path, TPlacement placement, const TWaypoints& list,
    const std::string& temporary_folder, TMessenger& messenger, const TGpxLayout* scanned = nullptr,
    const TWaitTurn& wait = SleepThrough);

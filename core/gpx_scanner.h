#pragma once

#include <string>

class TGpxLayout;
class TMessenger;
class TTextFileReader;
class TWaypoints;

// Reads the GPX file at `path` line by line and fills `list` with the name of every waypoint:
// the text of the first <name> element on a line inside a <wpt> element. A file that cannot be
// opened leaves the list as it was and says so; a read error ends the scan like the file's end.
// With `layout`, the same read also fills it for the rewrite of this file (gpx_layout.h); it
// fits the file only when the file was read whole and did not change meanwhile.
void ScanGpxNames(const std::string& path, TWaypoints& list, TMessenger& messenger, TGpxLayout* layout = nullptr);

// The scan itself, over the pieces that `reader` gives into `line` (with room reserved): the
// names into `list` and the layout into `layout`, either of them null when not wanted. A layout
// that runs out of memory is abandoned, while the names go on. False when the reading failed.
bool ScanGpxPieces(TTextFileReader& reader, std::string& line, TWaypoints* list, TGpxLayout* layout);

#pragma once

#include <cstdio>
#include <string>
#include <string_view>

struct TFileIdentity;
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

// The scan of a GPX file that the caller opened (`opened` is its identity then) and keeps: the
// names into `list`, which is emptied first, and the layout into `layout` when given, which
// fits the file only when it was read whole and did not change meanwhile. False when no buffer
// could be had, and then the list is as it was. A read error ends the scan like the file's end,
// and `reason` says why.
bool ScanOpenGpx(
    std::FILE* file, const TFileIdentity& opened, TWaypoints& list, TGpxLayout* layout, std::string& reason);

// The scan of GPX bytes in memory, a zip member inflated there, as the same bytes in a file of
// their own would be scanned: `list` is emptied and filled, `layout` made to fit `identity`,
// which stands for these bytes. False when a buffer or the layout's memory could not be had.
bool ScanGpxBytes(std::string_view bytes, const TFileIdentity& identity, TWaypoints& list, TGpxLayout& layout);

#include "core/gpx_scanner.h"

#include <new>
#include <string>

#include "core/gpx_lines.h"
#include "core/messenger.h"
#include "core/platform/file_error.h"
#include "core/text_file_reader.h"
#include "core/waypoints.h"

void ScanGpxNames(const std::string& path, TWaypoints& list, TMessenger& messenger)
{
    TTextFileReader reader;
    std::string line;
    if (!reader.HasBuffer() || !ReserveLineBuffer(line)) {
        messenger.ShowMessage("Failed to allocate buffer", TMessageIcon::Warning);
        return;
    }
    if (!reader.Open(path)) {
        // The list of the previous run stays, ratings and all.
        messenger.ShowMessage(
            FileMessage("Unable to open GPX file", {path, reader.FailureReason()}), TMessageIcon::Warning);
        return;
    }

    list.Clear();
    bool in_waypoint = false;
    // A read error ends the scan like the end of the file: the names found so far are kept.
    while (reader.ReadPiece(line) == TTextFileReader::TResult::Piece) {
        const TGpxLineTags tags = FindGpxLineTags(line);
        if (tags.waypointOpening != TGpxLineTags::npos)
            in_waypoint = true;
        if (tags.waypointClosing != TGpxLineTags::npos)
            in_waypoint = false;
        if (!in_waypoint)
            continue;
        const TElementText name = ElementTextAt(line, tags.name);
        if (name.kind == TElementText::TKind::Found)
            list.AddWaypoint(std::string_view(line).substr(name.begin, name.length));
    }
}

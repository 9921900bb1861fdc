#pragma once

#include <string>

class TMessenger;
class TWaypoints;

// Reads the GPX file at `path` line by line and fills `list` with the name of every waypoint:
// the text of the first <name> element on a line inside a <wpt> element. A file that cannot be
// opened leaves the list as it was and says so; a read error ends the scan like the file's end.
void ScanGpxNames(const std::string& path, TWaypoints& list, TMessenger& messenger);

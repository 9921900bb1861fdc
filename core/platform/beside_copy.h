#pragma once

#include <string>
#include <string_view>

// The copy written beside a file x.gpx when no rename reaches the file from the temporary
// folder (another file system, another volume): .x.gpx.tavorine-XXXXXX.TMP, plainly Tavorine's,
// with a random end made afresh for each run. The folder may be shared (a sticky /tmp, a
// network share), and a fixed name there is one that a neighbour can take first, with a link,
// a file or a pipe of their own that the owner of x.gpx may not even remove: a fresh name,
// created exclusively, cannot be taken in advance. Names are UTF-8 on every platform.

// The copy's name for the file named `target`, with `random_end` in it.
std::string BesideCopyName(std::string_view target, std::string_view random_end);

// Whether `name` is a copy beside the file named `target` that some run made: a name of the
// form above, or .x.gpx.tavorine.TMP, the one fixed name that earlier versions used.
bool IsBesideCopyName(std::string_view target, std::string_view name);

// A random end for BesideCopyName: six letters and digits from the system's source of chance.
// Throws what std::random_device throws when the system has none.
std::string RandomNameEnd();

#pragma once

#include <string>
#include <vector>

// The files of a run over several paths, as a user names a whole GPS device, a folder of pocket
// queries or a few files on the command line. A path that is no folder is a file of the run
// as it stands, whatever its name: the run reads it and says what it found. A folder gives its
// GPX, zip and GGZ files (not those of its subfolders) in name order, and a device's root (a
// folder that holds Garmin/GPX or Garmin/GGZ, as the handhelds keep them) gives the files of
// those two folders instead: the rest of a device is its own business.
//
// The same file reached twice (a device's root and one of its files, a link and its target)
// is rated once, where it came first: a second rewrite would put a second rating into its texts.

// One file of the run, or a folder that could not be listed, which the run reports by its path
// and passes over.
struct TDeviceFile {
    std::string path;
    // Why the folder `path` could not be listed, in the system's words; empty for a file.
    std::string unlistedReason;

    bool operator==(const TDeviceFile&) const = default;
};

// The files of the run, in the order of `paths` and, inside a folder, in the order of their
// names (byte by byte, so that every platform and every run agrees). Paths are UTF-8.
std::vector<TDeviceFile> DeviceFiles(const std::vector<std::string>& paths);

// Whether a file of that name is one a folder gives to a run: it ends in .gpx, .zip or .ggz,
// in any case, as a device's FAT drive may hold them.
bool IsRatedFileName(const std::string& name);

// Whether `path` names a folder, which a run reads for the files it holds.
bool IsFolderPath(const std::string& path);

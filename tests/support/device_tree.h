#pragma once

// A GPS device's files in a scratch folder, as a Garmin handheld keeps them: pocket queries in
// Garmin/GPX, one with LF line ends and one with CR LF, a pocket query's zip beside them when
// asked for, the device's own track file, which holds no waypoint, and a GGZ in Garmin/GGZ.
// What a run over the device's root rates.

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/file_contents.h"
#include "tests/support/ggz_writer.h"
#include "tests/support/gpx_builder.h"

struct TDeviceTree {
    std::filesystem::path root;
    // The files that hold caches, in the order a run over the root reads them, and their codes.
    std::vector<std::filesystem::path> rated;
    std::vector<std::vector<std::string>> codes;
    std::filesystem::path track;
    // The GGZ, read last, and the GGZ as it was written: its data files and their codes.
    std::filesystem::path ggz;
    TGgz ggzBefore;
    std::vector<std::string> ggzCodes;
};

// The pocket query of `codes` with LF line ends, as a file saved on Linux holds it.
inline std::string WithLineFeeds(std::string crlf)
{
    std::string lf;
    for (const char c : crlf) {
        if (c != '\r')
            lf += c;
    }
    return lf;
}

// Makes the tree under `root`; `zip`, when given, is a pocket query's zip put beside the GPX
// files with the codes `zipCodes`.
inline TDeviceTree MakeDeviceTree(
    const std::filesystem::path& root, const std::string& zip = {}, const std::vector<std::string>& zipCodes = {})
{
    TDeviceTree tree;
    tree.root = root;
    const std::filesystem::path gpx = root / "Garmin" / "GPX";
    std::filesystem::create_directories(gpx / "Current");
    std::filesystem::create_directories(root / "Garmin" / "GGZ");
    tree.rated = {gpx / "a-lf.gpx", gpx / "b-crlf.gpx"};
    tree.codes = {{"GCDEV01", "GCDEV02"}, {"GCDEV03", "GCDEV04", "GCDEV05"}};
    WriteBytes(tree.rated[0], WithLineFeeds(PocketQueryWith(tree.codes[0])));
    WriteBytes(tree.rated[1], PocketQueryWith(tree.codes[1]));
    tree.track = gpx / "c-track.gpx";
    WriteBytes(tree.track,
        "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\">\n  <trk><name>Walk</name><trkseg>\n"
        "    <trkpt lat=\"51.5\" lon=\"-0.12\"/>\n  </trkseg></trk>\n</gpx>\n");
    // The device's own current track, in a subfolder that no run reads.
    WriteBytes(gpx / "Current" / "Current.gpx", PocketQueryWith({"GCDEV99"}));
    if (!zip.empty()) {
        tree.rated.push_back(gpx / "d-pq.zip");
        tree.codes.push_back(zipCodes);
        WriteBytes(tree.rated.back(), zip);
    }
    tree.ggz = root / "Garmin" / "GGZ" / "geocaches.ggz";
    tree.ggzCodes = {"GCGGZ1", "GCGGZ2"};
    tree.ggzBefore = MakeGgz({PocketQueryWith(tree.ggzCodes)});
    WriteBytes(tree.ggz, tree.ggzBefore.archive);
    return tree;
}

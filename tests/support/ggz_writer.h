#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Garmin GGZ files for the tests, written by us in the shapes that the writers in the wild
// produce: a zip holding GPX files under "data/" and an index,
// "index/com/garmin/geocaches/v0/index.xml", that lists every cache with the byte span of its
// waypoint in its data file and the CRC-32 of each data file.

// One member of a zip written by ZipOf.
struct TZipEntry {
    std::string name;
    std::string bytes;
    bool directory = false; // a folder's entry: no data, stored
    bool deflated = true;
};

// A zip of `entries` in this order, with `comment` as the archive comment. No ZIP64, no data
// descriptors: the plain archive every writer can make.
std::string ZipOf(const std::vector<TZipEntry>& entries, const std::string& comment = {});

// The CRC-32 of `bytes`, as the zip records and the index state it.
std::uint32_t Crc32Of(const std::string& bytes);

// Which bytes an index entry's span covers.
enum class TGgzSpan {
    Element,         // the <wpt> element alone, "<wpt" to "</wpt>"
    UpToNextWaypoint // from "<wpt" up to the next "<wpt", or to the closing "</gpx>"
};

struct TGgzShape {
    bool crlf = true;       // the data files' and the index's line ends
    bool namespaced = true; // the index's root element declares the GGZ namespace
    bool indented = true;   // one element per line, indented; otherwise one entry per line
    bool upperCrc = true;   // "0A1B2C3D"; otherwise lower case without leading zeros, "a1b2c3d"
    TGgzSpan span = TGgzSpan::Element;
    bool directoryEntries = false; // entries for "data/", "index/" and the index's folders
    bool indexFirst = false;       // the index member comes before the data files
    std::string comment;           // the zip comment
};

// One cache as an index entry lists it, found in a data file.
struct TGgzListedCache {
    std::size_t file = 0;   // which data file
    std::string code;       // its waypoint's <name>
    std::string name;       // its <groundspeak:name> text, as the data file holds it
    std::uint64_t span = 0; // where its span begins in the data file
    std::uint64_t length = 0;
};

struct TGgz {
    std::string archive;
    std::vector<std::string> dataNames; // the data files' member names, "data/..."
    std::vector<std::string> data;      // their bytes
    std::string index;                  // the index's bytes
    std::vector<TGgzListedCache> caches;
};

inline constexpr const char* kGgzIndexName = "index/com/garmin/geocaches/v0/index.xml";

// The caches of `gpx`: each waypoint that holds a <groundspeak:cache>, with its span.
std::vector<TGgzListedCache> ListCaches(const std::string& gpx, TGgzSpan span);

// The index of `data` (named `names` under "data/") in `shape`, listing `caches`.
std::string GgzIndexOf(const std::vector<std::string>& names, const std::vector<std::string>& data,
    const std::vector<TGgzListedCache>& caches, const TGgzShape& shape);

// A GGZ of the GPX files `gpx` (written with CR LF; turned to LF when the shape says so), named
// "1.gpx", "2.gpx"... under "data/", with its index true to them.
TGgz MakeGgz(const std::vector<std::string>& gpx, const TGgzShape& shape = {});

// The same GGZ with another index: for indexes that do not match their data.
std::string GgzWithIndex(const TGgz& ggz, const std::string& index, const TGgzShape& shape = {});

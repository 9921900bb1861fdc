#pragma once

#include <cstdint>
#include <ostream>

// Writes pocket-query GPX files of any size, laid out as the geocaching site exports them:
// a header, one element per line, each cache a waypoint with its groundspeak:cache block
// (short and long description over several lines, hints, attributes, logs, now and then a
// travel bug), a few texts in CDATA sections, and the child waypoints (parking, stages) that
// merged pocket queries carry beside the caches. The same options always give the same bytes.
struct TPocketQueryOptions {
    int caches = 1000;
    // Caches of about 2 KB instead of about 10 KB and no child waypoints, so that N caches are
    // N waypoints: the lines that the program looks at, with little text between them, for
    // benchmarks of many waypoints.
    bool lean = false;
    // The share of cache codes that the ratings file rates.
    double ratedShare = 0.6;
    // Line ends of a bare line feed, as a file saved by a Unix tool has them, instead of the
    // site's CR LF.
    bool lineFeedsOnly = false;
    std::uint64_t seed = 20110916;
};

// `gpx` receives the file with CR LF line ends (LF with lineFeedsOnly). When given, `ratings` receives "code,rating"
// lines for a share of the caches, and `names` every waypoint name in file order, one a line.
void WritePocketQuery(const TPocketQueryOptions& options, std::ostream& gpx, std::ostream* ratings = nullptr,
    std::ostream* names = nullptr);

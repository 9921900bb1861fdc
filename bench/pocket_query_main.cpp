// Writes a pocket-query GPX file of N caches, and optionally its ratings file and name list.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "bench/pocket_query.h"

namespace {

// Turns the command line into options and up to three output files, then hands them to
// WritePocketQuery in one call. main parses every argument before it opens a file, so a usage
// error leaves existing files untouched. The exit code is 2 for bad usage, 1 when a file can't be
// created or written, and 0 otherwise.
int Usage()
{
    std::cerr << "usage: tavorine-pocket-query --caches N --gpx FILE [--ratings FILE] [--names FILE]\n"
                 "                             [--lean] [--lf] [--rated-share 0.6] [--seed N]\n";
    return 2;
}

std::unique_ptr<std::ofstream> OpenOutput(const std::string& path)
{
    // Binary mode keeps the line ends as they are written; text mode on Windows would turn each LF
    // into CR LF.
    auto out = std::make_unique<std::ofstream>(path, std::ios::binary | std::ios::trunc);
    if (!*out)
        throw std::runtime_error("cannot create " + path);
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    TPocketQueryOptions options;
    std::string gpxPath, ratingsPath, namesPath;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option that ends the command line without its value, such as a last "--seed", matches
        // no branch and ends in Usage.
        const bool hasValue = i + 1 < argc;
        if (arg == "--lean")
            options.lean = true;
        else if (arg == "--lf")
            options.lineFeedsOnly = true;
        else if (arg == "--caches" && hasValue)
            options.caches = std::atoi(argv[++i]);
        else if (arg == "--gpx" && hasValue)
            gpxPath = argv[++i];
        else if (arg == "--ratings" && hasValue)
            ratingsPath = argv[++i];
        else if (arg == "--names" && hasValue)
            namesPath = argv[++i];
        else if (arg == "--rated-share" && hasValue)
            options.ratedShare = std::atof(argv[++i]);
        else if (arg == "--seed" && hasValue)
            options.seed = std::strtoull(argv[++i], nullptr, 10);
        else
            return Usage();
    }
    // atoi gives 0 for text that is no number, so "--caches abc" passes here as 0 caches.
    if (gpxPath.empty() || options.caches < 0)
        return Usage();

    try {
        auto gpx = OpenOutput(gpxPath);
        auto ratings = ratingsPath.empty() ? nullptr : OpenOutput(ratingsPath);
        auto names = namesPath.empty() ? nullptr : OpenOutput(namesPath);
        WritePocketQuery(options, *gpx, ratings.get(), names.get());
        for (std::ofstream* out : {gpx.get(), ratings.get(), names.get()}) {
            if (!out)
                continue;
            // Closing flushes the buffered rest, so an error such as a full disk may show only
            // after it.
            out->close();
            if (!*out)
                throw std::runtime_error("writing failed");
        }
    } catch (const std::exception& error) {
        std::cerr << "tavorine-pocket-query: " << error.what() << '\n';
        return 1;
    }
    return 0;
}

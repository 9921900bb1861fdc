// The GGZ test writer and check for scripts: the end-to-end tests make their GGZ files with it
// and ask it whether an index still holds, on Linux and under Wine alike.
//
//   test_ggz write PATH [crlf|lf] [namespaced|bare] [indented|one-line] [upper|lower]
//                       [element|up-to-next] [folders] [index-first] [comment] [stale-crc]
//                       [--gpx FILE...]
//   test_ggz check PATH
//
// The data files are the GPX files given after --gpx, in order; without them, two generated
// pocket queries. stale-crc writes an index whose first CRC is not its file's, which a run must
// refuse.

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/ggz_check.h"
#include "tests/support/ggz_writer.h"
#include "tests/support/gpx_builder.h"

namespace {

std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int Usage()
{
    std::cerr << "usage: test_ggz write PATH [SHAPE...] [--gpx FILE...] | test_ggz check PATH\n";
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return Usage();
    const std::string command = argv[1];
    const std::string path = argv[2];
    if (command == "check") {
        const std::string problem = GgzProblem(Read(path));
        if (!problem.empty()) {
            std::cerr << path << ": " << problem << "\n";
            return 1;
        }
        return 0;
    }
    if (command != "write")
        return Usage();
    TGgzShape shape;
    std::vector<std::string> gpx;
    bool files = false;
    bool stale_crc = false;
    for (int i = 3; i < argc; ++i) {
        const std::string word = argv[i];
        if (files)
            gpx.push_back(Read(word));
        else if (word == "--gpx")
            files = true;
        else if (word == "crlf" || word == "lf")
            shape.crlf = word == "crlf";
        else if (word == "namespaced" || word == "bare")
            shape.namespaced = word == "namespaced";
        else if (word == "indented" || word == "one-line")
            shape.indented = word == "indented";
        else if (word == "upper" || word == "lower")
            shape.upperCrc = word == "upper";
        else if (word == "element" || word == "up-to-next")
            shape.span = word == "element" ? TGgzSpan::Element : TGgzSpan::UpToNextWaypoint;
        else if (word == "folders")
            shape.directoryEntries = true;
        else if (word == "index-first")
            shape.indexFirst = true;
        else if (word == "stale-crc")
            stale_crc = true;
        else if (word == "comment")
            shape.comment = "GGZ written by the tests";
        else
            return Usage();
    }
    if (gpx.empty())
        gpx = {PocketQuery(30, 1500), PocketQueryWith({"GC1A2B", "GC77Q", "GCZZ9"})};
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const TGgz ggz = MakeGgz(gpx, shape);
    std::string archive = ggz.archive;
    if (stale_crc) {
        std::string index = ggz.index;
        const std::size_t digit = index.find("<crc>") + 5;
        index[digit] = index[digit] == '0' ? '1' : '0';
        archive = GgzWithIndex(ggz, index, shape);
    }
    out.write(archive.data(), static_cast<std::streamsize>(archive.size()));
    return out.flush() ? 0 : 1;
}

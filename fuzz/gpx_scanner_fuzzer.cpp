// The GPX scanner on any file: it must read the same pieces as the obvious character-by-character
// reading, whatever block size the reader uses, and collect exactly the names that the line
// rules give for those pieces, in list order, each cut to 20 bytes. The one-pass tag search
// must agree with a plain search for each tag on every piece.
//
// Input: one byte choosing the reader's block size for the direct reading, then the file.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/gpx_lines.h"
#include "core/messenger.h"
#include "core/text_file_reader.h"
#include "core/waypoints.h"
#include "fuzz/fuzz_support.h"

namespace {

class TSilentMessenger : public TMessenger {
public:
    void ShowMessage(const std::string& text, TMessageIcon) override { shown.push_back(text); }
    // The GPX code names no message by id; one that came would still be counted.
    void Report(const TMessage&) override { shown.emplace_back(); }
    std::vector<std::string> shown;
};

// The names the line rules collect from these pieces, in file order.
std::vector<std::string> ReferenceNames(const std::vector<std::string>& pieces)
{
    std::vector<std::string> names;
    bool in_waypoint = false;
    for (const std::string& line : pieces) {
        if (line.find("<wpt") != std::string::npos)
            in_waypoint = true;
        if (line.find("</wpt") != std::string::npos)
            in_waypoint = false;
        if (!in_waypoint)
            continue;
        const auto tag = line.find("<name");
        if (tag == std::string::npos)
            continue;
        const auto bracket = line.find('>', tag);
        if (bracket == std::string::npos)
            continue;
        const auto end = line.find("</", bracket + 1);
        if (end == std::string::npos)
            continue;
        names.push_back(line.substr(bracket + 1, std::min<std::size_t>(end - bracket - 1, 20)));
    }
    return names;
}

// The one-pass tag search must find each tag where a search for that tag alone finds it.
void CheckLineTags(std::string_view line)
{
    const TGpxLineTags tags = FindGpxLineTags(line);
    FUZZ_REQUIRE(tags.waypointOpening == line.find("<wpt"));
    FUZZ_REQUIRE(tags.waypointClosing == line.find("</wpt"));
    FUZZ_REQUIRE(tags.name == line.find("<name"));
    FUZZ_REQUIRE(tags.description == line.find("<desc"));
    FUZZ_REQUIRE(tags.cacheName == line.find("<groundspeak:name"));
}

std::vector<std::string> ReadPieces(const std::string& path, std::size_t block_size)
{
    TTextFileReader reader(block_size);
    FUZZ_REQUIRE(reader.HasBuffer());
    FUZZ_REQUIRE(reader.Open(path));
    std::vector<std::string> pieces;
    std::string piece;
    TTextFileReader::TResult result;
    while ((result = reader.ReadPiece(piece)) == TTextFileReader::TResult::Piece) {
        FUZZ_REQUIRE(!piece.empty() && piece.size() <= TTextFileReader::kMaxPieceLength);
        pieces.push_back(piece);
    }
    FUZZ_REQUIRE(result == TTextFileReader::TResult::End);
    return pieces;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::size_t block_size = 1 + data[0] % 64;
    const std::string_view file = fuzz::AsText(data + 1, size - 1);
    const std::string path = fuzz::TScratch::Get().File("scan.gpx");
    fuzz::WriteFile(path, file);

    const std::vector<std::string> expected_pieces = ReferencePieces(file);
    CheckLineTags(file);
    for (const std::string& piece : expected_pieces)
        CheckLineTags(piece);
    FUZZ_REQUIRE(ReadPieces(path, block_size) == expected_pieces);
    FUZZ_REQUIRE(ReadPieces(path, TTextFileReader::kDefaultBlockSize) == expected_pieces);

    TWaypoints list;
    TSilentMessenger messenger;
    list.LoadGpx(path, messenger);
    FUZZ_REQUIRE(messenger.shown.empty());

    std::vector<std::string> listed;
    for (const TWaypoint* node = list.head(); node != nullptr; node = node->next) {
        FUZZ_REQUIRE(node->rating.empty());
        listed.emplace_back(node->name);
    }
    std::vector<std::string> expected_names = ReferenceNames(expected_pieces);
    // New waypoints go in front, so the list holds the file's names last first.
    std::reverse(expected_names.begin(), expected_names.end());
    FUZZ_REQUIRE(listed == expected_names);
    FUZZ_REQUIRE(list.GetCount() == static_cast<int>(expected_names.size()));
    return 0;
}

// The reply-line reader on any reply file: the line it takes, from the bytes or from the file
// read piece by piece, is the bytes up to the first CR, LF or NUL; the entries it reads from
// that line are the ones a reading by colon-separated segments gives; and the entries streamed
// as the bytes come, in pieces of any size, are the same as far as a waypoint list can tell.
//
// Input: the reply file.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/reply_line.h"
#include "core/waypoints.h"
#include "fuzz/fuzz_support.h"

namespace {

std::string ReferenceLine(std::string_view reply)
{
    std::string line;
    for (const char c : reply) {
        if (c == '\r' || c == '\n' || c == '\0')
            break;
        line += c;
    }
    return line;
}

// The line cut at every ":". The first segment is ignored; then segments without "=" gather
// into a code (joined by their ":"), and the first segment with "=" ends the code there and
// holds the rating after it. Segments that never reach an "=" give nothing.
std::vector<TRatingEntry> ReferenceEntries(const std::string& line)
{
    std::vector<std::string> segments;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= line.size(); ++i) {
        if (i == line.size() || line[i] == ':') {
            segments.push_back(line.substr(start, i - start));
            start = i + 1;
        }
    }
    std::vector<TRatingEntry> entries;
    std::string code;
    bool gathering = false;
    for (std::size_t i = 1; i < segments.size(); ++i) {
        const std::string& segment = segments[i];
        const auto equals = segment.find('=');
        if (gathering)
            code += ':';
        if (equals == std::string::npos) {
            code += segment;
            gathering = true;
            continue;
        }
        code += segment.substr(0, equals);
        entries.push_back({code, segment.substr(equals + 1)});
        code.clear();
        gathering = false;
    }
    return entries;
}

// The entries as a list of names and ratings of at most `keep` bytes sees them: a longer code
// matches no name, a longer rating is cut.
std::vector<TRatingEntry> Effective(const std::vector<TRatingEntry>& entries, std::size_t keep)
{
    std::vector<TRatingEntry> effective;
    for (const TRatingEntry& entry : entries) {
        if (entry.code.size() <= keep)
            effective.push_back({entry.code, entry.rating.substr(0, keep)});
    }
    return effective;
}

std::vector<TRatingEntry> Streamed(std::string_view line, std::size_t keep, std::uint32_t seed)
{
    std::vector<TRatingEntry> entries;
    TReplyEntryReader reader(keep, [&entries](std::string_view code, std::string_view rating) {
        entries.push_back({std::string(code), std::string(rating)});
    });
    fuzz::TSplitter splitter(seed);
    while (!line.empty()) {
        const std::size_t take = 1 + splitter.Next(std::min<std::size_t>(line.size(), 32));
        reader.Feed(line.substr(0, take));
        line.remove_prefix(take);
    }
    reader.Finish();
    return entries;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view reply = fuzz::AsText(data, size);
    const std::string expected_line = ReferenceLine(reply);
    FUZZ_REQUIRE(FirstReplyLine(reply) == expected_line);

    const std::string path = fuzz::TScratch::Get().File("api.php");
    fuzz::WriteFile(path, reply);
    const std::optional<std::string> from_file = ReadReplyLine(path);
    // A file with no line at all gives nothing, which the exchange treats like an empty line.
    FUZZ_REQUIRE(from_file.has_value() || expected_line.empty());
    FUZZ_REQUIRE(from_file.value_or("") == expected_line);

    const std::vector<TRatingEntry> entries = ParseReplyLine(expected_line);
    FUZZ_REQUIRE(entries == ReferenceEntries(expected_line));

    for (const std::size_t keep : {std::size_t{3}, TWaypoints::kTextLength})
        FUZZ_REQUIRE(Streamed(expected_line, keep, static_cast<std::uint32_t>(size)) == Effective(entries, keep));
    std::vector<TRatingEntry> from_file_entries;
    FUZZ_REQUIRE(ReadReplyEntries(
        path, TWaypoints::kTextLength, [&from_file_entries](std::string_view code, std::string_view rating) {
            from_file_entries.push_back({std::string(code), std::string(rating)});
        }));
    FUZZ_REQUIRE(from_file_entries == Effective(entries, TWaypoints::kTextLength));

    // Every entry lands where the list's own rules put it: on the first name that holds the
    // code, cut to 20 bytes, and a lookup by that code finds it at once.
    TWaypoints list;
    for (const TRatingEntry& entry : entries)
        list.AddWaypoint(entry.code);
    for (const TRatingEntry& entry : entries) {
        list.SetRating(entry.code, entry.rating);
        if (entry.code.size() <= TWaypoints::kTextLength)
            FUZZ_REQUIRE(list.FindRating(entry.code) == entry.rating.substr(0, TWaypoints::kTextLength));
    }
    return 0;
}

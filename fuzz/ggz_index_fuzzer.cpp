// The GGZ index reader on any bytes: it refuses or reads, and every place it reads lies inside
// the input, in order, over the text it stands for. What it reads, it rewrites: with nothing
// rewritten the bytes come back as they were; with every span moved and every name rated the
// index reads again with the same entries at their new places. The span check gives the same
// answer whatever pieces its data comes in.
//
// Input: the index; the same bytes serve as the data file that the spans point into.

#include <cstdint>
#include <string>
#include <vector>

#include "core/rated/ggz_index.h"
#include "core/rated/ggz_index_rewrite.h"
#include "core/rated/ggz_span_check.h"
#include "fuzz/fuzz_support.h"

namespace {

bool Inside(TGgzTextPlace place, std::size_t size)
{
    return place.begin <= place.end && place.end <= size;
}

std::optional<std::size_t> CheckInPieces(
    const TGgzIndex& index, std::size_t file, std::string_view data, std::uint32_t seed)
{
    TGgzSpanCheck check(index, file);
    fuzz::TSplitter splitter(seed);
    for (std::size_t at = 0; at < data.size();) {
        const std::size_t piece = 1 + splitter.Next(64);
        check.Feed(data.substr(at, piece));
        at += piece;
    }
    return check.Finish();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input = fuzz::AsText(data, size);
    const TGgzIndexReading reading = ReadGgzIndex(input);
    if (reading.error != TGgzIndexError::None) {
        FUZZ_REQUIRE(reading.index.files.empty() && reading.index.entries.empty());
        FUZZ_REQUIRE(reading.at <= size);
        return 0;
    }
    const TGgzIndex& index = reading.index;
    for (const TGgzDataFile& file : index.files)
        FUZZ_REQUIRE(Inside(file.crcText, size) && file.crcText.end > file.crcText.begin);
    for (const TGgzEntry& entry : index.entries) {
        FUZZ_REQUIRE(entry.file < index.files.size());
        FUZZ_REQUIRE(!entry.code.empty());
        FUZZ_REQUIRE(Inside(entry.positionText, size) && Inside(entry.lengthText, size));
        if (entry.nameText)
            FUZZ_REQUIRE(Inside(*entry.nameText, size));
        std::string_view digits
            = input.substr(entry.positionText.begin, entry.positionText.end - entry.positionText.begin);
        while (digits.size() > 1 && digits[0] == '0')
            digits.remove_prefix(1);
        FUZZ_REQUIRE(digits == std::to_string(entry.position));
    }

    // Nothing rewritten: the same bytes.
    const std::vector<std::optional<TGgzDataRewrite>> none(index.files.size());
    FUZZ_REQUIRE(RewriteGgzIndex(input, index, none, {}, TPlacement::end) == input);

    // Every file moved by 7 bytes and given another CRC, every name rated.
    TOffsetMap seven_in_front;
    seven_in_front.AddEdit(0, 0, 0, 7);
    std::vector<std::optional<TGgzDataRewrite>> moved;
    for (std::size_t f = 0; f < index.files.size(); ++f)
        moved.push_back(TGgzDataRewrite{&seven_in_front, index.files[f].crc ^ 0x5a5a5a5au});
    const std::vector<std::string> ratings(index.entries.size(), "4.5");
    const std::string rewritten = RewriteGgzIndex(input, index, moved, ratings, TPlacement::beginning);
    const TGgzIndexReading again = ReadGgzIndex(rewritten);
    // Only a span whose moved place no longer fits the digits an offset may have stays unread.
    bool movable = true;
    for (const TGgzEntry& entry : index.entries)
        movable = movable && entry.position <= UINT64_MAX - 7 - entry.length
            && std::to_string(entry.position + 7).size() <= 19;
    if (movable) {
        FUZZ_REQUIRE(again.error == TGgzIndexError::None);
        FUZZ_REQUIRE(again.index.files.size() == index.files.size());
        FUZZ_REQUIRE(again.index.entries.size() == index.entries.size());
        for (std::size_t f = 0; f < index.files.size(); ++f)
            FUZZ_REQUIRE(again.index.files[f].crc == (index.files[f].crc ^ 0x5a5a5a5au));
        for (std::size_t i = 0; i < index.entries.size(); ++i) {
            const TGgzEntry& before = index.entries[i];
            const TGgzEntry& after = again.index.entries[i];
            FUZZ_REQUIRE(after.code == before.code && after.file == before.file);
            FUZZ_REQUIRE(after.position == before.position + 7 && after.length == before.length);
            FUZZ_REQUIRE(after.nameText.has_value() == before.nameText.has_value());
        }
    }

    // The span check over the input as data: the same answer in pieces and whole.
    for (std::size_t f = 0; f < index.files.size() && f < 4; ++f) {
        TGgzSpanCheck whole(index, f);
        whole.Feed(input);
        FUZZ_REQUIRE(whole.Finish() == CheckInPieces(index, f, input, static_cast<std::uint32_t>(size + f)));
    }
    return 0;
}

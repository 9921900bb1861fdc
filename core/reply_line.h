#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The rating service answers with one line of entries ":CODE=RATING"; anything after the
// first line end is not ours to read.

struct TRatingEntry {
    std::string code;
    std::string rating;

    bool operator==(const TRatingEntry&) const = default;
};

// The first line of a reply: its bytes up to the first CR, LF or NUL.
std::string_view FirstReplyLine(std::string_view reply);

// The first line of the reply file at `path`, read no further than its end. Nothing when the
// file cannot be opened or read, or is empty.
std::optional<std::string> ReadReplyLine(const std::string& path);

// The entries of a reply line, in order. Text before the first ":" is ignored; a code runs
// from a ":" to the first "=" after it (and may hold ":"), its rating from there to the next
// ":" or the line's end (and may hold "=" or be empty). A ":" with no "=" after it ends the
// reading.
std::vector<TRatingEntry> ParseReplyLine(std::string_view line);

// Reads the entries of a reply line as its bytes come, in pieces of any size, holding no more
// than `keep` bytes of a code or a rating. It hands on the entries that can change a waypoint
// list whose names and ratings are at most `keep` bytes long: every entry of ParseReplyLine
// whose code is at most `keep` bytes, with its rating cut to `keep` bytes. A longer code is
// contained in no name, so leaving it out changes no rating; a reply line of any length thus
// gives the same ratings for a bounded amount of memory.
class TReplyEntryReader {
public:
    using TApply = std::function<void(std::string_view code, std::string_view rating)>;

    TReplyEntryReader(std::size_t keep, TApply apply) : keep_(keep), apply_(std::move(apply)) { }

    // The next bytes of the line; they hold no line end.
    void Feed(std::string_view bytes);
    // The line has ended.
    void Finish();

private:
    enum class TStage { BeforeFirstColon, Code, Rating };

    void Emit();

    std::size_t keep_;
    TApply apply_;
    TStage stage_ = TStage::BeforeFirstColon;
    std::string code_;
    std::string rating_;
    bool codeTooLong_ = false;
};

// Streams the entries of the first line of the reply file at `path` through a
// TReplyEntryReader, reading no further than that line's end. False when the file cannot be
// opened or read; a read error part-way may come after some entries were handed on.
bool ReadReplyEntries(const std::string& path, std::size_t keep, const TReplyEntryReader::TApply& apply);

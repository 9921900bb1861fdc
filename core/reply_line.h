#pragma once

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

#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/rated/ggz_index.h"

// How far into an entry's span its waypoint's <name> must have closed.
inline constexpr std::size_t kGgzNameLookahead = 64 * 1024;

// Checks the entries of one data file against its bytes as they are fed, in order and in any
// pieces: each span lies inside the file, starts with "<wpt" and holds, as its first <name>,
// the entry's code.
class TGgzSpanCheck {
public:
    TGgzSpanCheck(const TGgzIndex& index, std::size_t file);

    void Feed(std::string_view bytes);
    // After the last byte: the first entry (by its place in the index) whose span does not
    // hold its waypoint, or nothing when all do.
    std::optional<std::size_t> Finish();

private:
    void JudgeReady(bool at_end);
    // Whether the span's first bytes, `window`, hold the entry's waypoint; nothing while a
    // window that is not `whole` yet cannot tell.
    std::optional<bool> Holds(const TGgzEntry& entry, std::string_view window, bool whole) const;

    const TGgzIndex& index_;
    std::vector<std::size_t> order_; // this file's entries by position
    std::size_t next_ = 0;
    std::string buffer_; // the bytes from bufferStart_ on
    std::uint64_t bufferStart_ = 0;
    std::uint64_t fed_ = 0;
    std::optional<std::size_t> firstBad_;
};

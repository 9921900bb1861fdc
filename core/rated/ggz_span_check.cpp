/*
 * Checks a data file against its index entries in one pass, without holding the whole file. Feed
 * takes in the bytes that undecided entries may need, and JudgeReady settles entries in order of
 * position and drops what no later entry wants. Finish settles the rest, taking the bytes fed so
 * far as the whole file, so it comes after the last Feed. The index is held by reference and must
 * outlive the check.
 */
#include "core/rated/ggz_span_check.h"

#include <algorithm>

TGgzSpanCheck::TGgzSpanCheck(const TGgzIndex& index, std::size_t file) : index_(index)
{
    for (std::size_t i = 0; i < index.entries.size(); ++i) {
        if (index.entries[i].file == file)
            order_.push_back(i);
    }
    std::stable_sort(order_.begin(), order_.end(),
        [&](std::size_t a, std::size_t b) { return index.entries[a].position < index.entries[b].position; });
}

void TGgzSpanCheck::Feed(std::string_view bytes)
{
    // Only bytes from the next entry's span on are kept.
    const std::uint64_t keep_from = next_ < order_.size() ? index_.entries[order_[next_]].position : UINT64_MAX;
    const std::uint64_t end = fed_ + bytes.size();
    if (keep_from < end) {
        // With 900 bytes fed and the next span at 1000, a piece of 300 is kept from its byte 100
        // on. Once the buffer holds something, the whole piece is appended, so the buffer has no
        // gaps.
        const std::uint64_t from = std::max(keep_from, fed_);
        if (buffer_.empty())
            bufferStart_ = from;
        buffer_.append(bytes.substr(static_cast<std::size_t>(from - fed_)));
    }
    fed_ = end;
    JudgeReady(false);
}

std::optional<std::size_t> TGgzSpanCheck::Finish()
{
    JudgeReady(true);
    return firstBad_;
}

void TGgzSpanCheck::JudgeReady(bool at_end)
{
    for (; next_ < order_.size(); ++next_) {
        const std::size_t number = order_[next_];
        const TGgzEntry& entry = index_.entries[number];
        if (entry.position >= fed_) {
            // A span that starts at or past the file's end holds nothing.
            if (!at_end)
                break;
            // Entries come by position, not by number, so the lowest failing number is kept: 7
            // failing before 3 gives 3.
            firstBad_ = std::min(firstBad_.value_or(number), number);
            continue;
        }
        const std::uint64_t window_end = entry.position + std::min<std::uint64_t>(entry.length, kGgzNameLookahead);
        // Cannot wrap: the buffer never starts past the position of the next entry to judge, as
        // entries are sorted by position.
        const std::size_t from = static_cast<std::size_t>(entry.position - bufferStart_);
        const std::size_t up_to = static_cast<std::size_t>(std::min(window_end, fed_) - bufferStart_);
        const std::string_view window = std::string_view(buffer_).substr(from, up_to - from);
        const std::optional<bool> holds = Holds(entry, window, at_end || fed_ >= window_end);
        // Stays on this entry, so its bytes remain in the buffer and the next Feed judges it again
        // with more of them.
        if (!holds)
            break;
        if (!*holds)
            firstBad_ = std::min(firstBad_.value_or(number), number);
    }
    if (at_end) {
        // Only now is the file's size known.
        for (const std::size_t number : order_) {
            const TGgzEntry& entry = index_.entries[number];
            if (entry.position + entry.length > fed_)
                firstBad_ = std::min(firstBad_.value_or(number), number);
        }
    }
    const std::uint64_t keep_from = next_ < order_.size() ? index_.entries[order_[next_]].position : fed_;
    if (keep_from >= bufferStart_ + buffer_.size()) {
        buffer_.clear();
        bufferStart_ = keep_from;
    } else if (keep_from > bufferStart_) {
        buffer_.erase(0, static_cast<std::size_t>(keep_from - bufferStart_));
        bufferStart_ = keep_from;
    }
}

std::optional<bool> TGgzSpanCheck::Holds(const TGgzEntry& entry, std::string_view window, bool whole) const
{
    if (window.size() < 5)
        return whole ? std::optional<bool>(false) : std::nullopt;
    // "<wpt" and the end of the tag's name: a blank or the tag's end.
    if (window.compare(0, 4, "<wpt") != 0 || std::string_view(" \t\r\n>").find(window[4]) == std::string_view::npos)
        return false;
    // Its own <name>, which comes before any element of the waypoint that could hold one.
    const std::size_t open = window.find("<name>");
    // A missing tag, opening or closing, gives npos here and leaves the entry undecided until the
    // window is whole.
    const std::size_t close = open == std::string_view::npos ? open : window.find("</name>", open);
    if (close == std::string_view::npos)
        return whole ? std::optional<bool>(false) : std::nullopt;
    return GgzText(window.substr(open + 6, close - open - 6)) == entry.code;
}

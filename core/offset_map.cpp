#include "core/offset_map.h"

#include <algorithm>

void TOffsetMap::AddEdit(
    std::uint64_t input_begin, std::uint32_t input_length, std::uint64_t output_begin, std::uint32_t output_length)
{
    edits_.push_back({input_begin, output_begin, input_length, output_length});
}

std::uint64_t TOffsetMap::NewPlace(std::uint64_t offset) const
{
    // The last edit that begins at or before the byte. An insertion before the byte counts: the
    // byte comes after what was inserted.
    const auto after = std::upper_bound(
        edits_.begin(), edits_.end(), offset, [](std::uint64_t at, const TEdit& edit) { return at < edit.inputBegin; });
    if (after == edits_.begin())
        return offset;
    const TEdit& edit = *(after - 1);
    const std::uint64_t into = offset - edit.inputBegin;
    if (into < edit.inputLength) {
        if (edit.outputLength == 0)
            return edit.outputBegin;
        const std::uint64_t last = edit.outputLength - 1;
        return edit.outputBegin + (into + 1 == edit.inputLength ? last : std::min<std::uint64_t>(into, last));
    }
    return edit.outputBegin + edit.outputLength + (into - edit.inputLength);
}

std::uint64_t TOffsetMap::NewEnd(std::uint64_t begin, std::uint64_t end) const
{
    return end <= begin ? NewPlace(begin) : NewPlace(end - 1) + 1;
}

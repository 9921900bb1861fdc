#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/offset_map.h"
#include "core/placement.h"
#include "core/rated/ggz_index.h"

// How one data file came out of its rewrite.
struct TGgzDataRewrite {
    const TOffsetMap* map = nullptr; // where each old byte went
    std::uint32_t crc = 0;           // of the new bytes
};

// `bytes` (read as `index`) with each span of a rewritten file mapped through its rewrite, each
// rewritten file's CRC replaced in the old text's case and width, and `ratings[i]`, when not
// empty, put into entry i's name as the GPX rewrite puts it into a cache name. `rewrites[f]`
// is empty for a file that was not rewritten; `ratings` holds one text per entry.
std::string RewriteGgzIndex(std::string_view bytes, const TGgzIndex& index,
    const std::vector<std::optional<TGgzDataRewrite>>& rewrites, const std::vector<std::string>& ratings,
    TPlacement placement);

// The hex digits of `crc` as `old` wrote its CRC: upper or lower case (upper when it had no
// letters), eight digits when it had eight, as few as the value needs otherwise.
std::string CrcTextLike(std::uint32_t crc, std::string_view old);

/*
 * Finds and replaces fields in a record's extra data, a run of entries each made of a 2-byte id, a
 * 2-byte size and the data.
 */
#include "core/zip/zip_format.h"

namespace zip_format {

std::optional<TExtraField> FindExtraField(std::string_view extra, std::uint16_t id)
{
    std::size_t at = 0;
    // `at` never passes extra.size(), because the size check below comes before each advance, so
    // this unsigned subtraction cannot wrap.
    while (extra.size() - at >= 4) {
        const std::uint16_t field_id = Get16(extra, at);
        const std::size_t size = Get16(extra, at + 2);
        if (size > extra.size() - at - 4)
            return std::nullopt;
        if (field_id == id)
            return TExtraField{at, size};
        at += 4 + size;
    }
    return std::nullopt;
}

std::string ReplaceZip64Field(std::string_view extra, std::string_view field)
{
    const std::optional<TExtraField> old = FindExtraField(extra, kZip64ExtraId);
    if (!old)
        return std::string(field) + std::string(extra);
    std::string result(extra.substr(0, old->begin));
    result += field;
    result += extra.substr(old->begin + 4 + old->size);
    return result;
}

} // namespace zip_format

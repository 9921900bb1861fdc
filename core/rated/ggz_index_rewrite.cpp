/*
 * Turns an old index into a new one by gathering edits, each an old byte range and the text to put
 * there, then copying the old bytes with those ranges replaced. Every range refers to the old
 * bytes, so a longer value does not shift the edits after it. The ranges must come from reading
 * these same bytes and must not overlap.
 */
#include "core/rated/ggz_index_rewrite.h"

#include <algorithm>

#include "core/gpx_rewrite_stream.h"
#include "core/xml_text.h"

namespace {

std::string_view TextAt(std::string_view bytes, TGgzTextPlace place)
{
    return bytes.substr(place.begin, place.end - place.begin);
}

} // namespace

std::string CrcTextLike(std::uint32_t crc, std::string_view old)
{
    const bool lower = std::any_of(old.begin(), old.end(), [](char c) { return c >= 'a' && c <= 'f'; });
    const char* digits = lower ? "0123456789abcdef" : "0123456789ABCDEF";
    std::string text(8, '0');
    // Fills from the right, four bits at a time, so 0x1A2B becomes "00001A2B" in upper case, cut
    // to "1A2B" unless the old text had eight digits. At most seven zeros go, which leaves "0" for
    // a CRC of zero.
    for (std::size_t i = 8; i-- > 0; crc >>= 4)
        text[i] = digits[crc & 0xf];
    // Eight digits when the old text had eight, as few as the value needs otherwise.
    if (old.size() != 8)
        text.erase(0, std::min(text.find_first_not_of('0'), std::size_t{7}));
    return text;
}

std::string RewriteGgzIndex(std::string_view bytes, const TGgzIndex& index,
    const std::vector<std::optional<TGgzDataRewrite>>& rewrites, const std::vector<std::string>& ratings,
    TPlacement placement)
{
    struct TEdit {
        TGgzTextPlace place;
        std::string text;
    };
    std::vector<TEdit> edits;
    for (std::size_t f = 0; f < index.files.size() && f < rewrites.size(); ++f) {
        if (rewrites[f]) {
            const TGgzTextPlace place = index.files[f].crcText;
            edits.push_back({place, CrcTextLike(rewrites[f]->crc, TextAt(bytes, place))});
        }
    }
    const TTextEncoding encoding
        = DeclaredEncoding(bytes.substr(0, kDeclarationSearchLength)).value_or(TTextEncoding::Utf8);
    for (std::size_t i = 0; i < index.entries.size(); ++i) {
        const TGgzEntry& entry = index.entries[i];
        if (entry.file < rewrites.size() && rewrites[entry.file]) {
            const TOffsetMap& map = *rewrites[entry.file]->map;
            const std::uint64_t position = map.NewPlace(entry.position);
            // The end is mapped too, since text added inside the span lengthens it: bytes 100 to
            // 150, with 10 bytes added before and 5 inside, become 110 to 165, a length of 55.
            const std::uint64_t length = map.NewEnd(entry.position, entry.position + entry.length) - position;
            edits.push_back({entry.positionText, std::to_string(position)});
            edits.push_back({entry.lengthText, std::to_string(length)});
        }
        if (i < ratings.size() && !ratings[i].empty() && entry.nameText) {
            std::string name(TextAt(bytes, *entry.nameText));
            AddRatingToText(name, XmlSafeRating(ratings[i], encoding), placement);
            edits.push_back({*entry.nameText, std::move(name)});
        }
    }
    // Edits were gathered CRCs first, then entry by entry, while the copy below only moves
    // forward: out of order, the unsigned difference from `copied` would wrap.
    std::sort(edits.begin(), edits.end(), [](const TEdit& a, const TEdit& b) { return a.place.begin < b.place.begin; });
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    std::size_t copied = 0;
    for (const TEdit& edit : edits) {
        out.append(bytes.substr(copied, edit.place.begin - copied));
        out.append(edit.text);
        copied = edit.place.end;
    }
    out.append(bytes.substr(copied));
    return out;
}

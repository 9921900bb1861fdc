#pragma once

// Plain reference readings for the rewriter's fuzz target: which bytes a file may hold as
// characters, what a rating keeps of itself, and which encoding a file's start declares. Each
// is written the slow, obvious way, apart from the code under test, so that the two can be
// held against each other.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/xml_text.h"

namespace fuzz {

// XML 1.0's Char: tab, line feed, carriage return, U+0020-U+D7FF, U+E000-U+FFFD,
// U+10000-U+10FFFF.
inline bool IsXmlChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
        || (c >= 0x10000 && c <= 0x10FFFF);
}

// The character whose UTF-8 encoding starts `bytes` at `at`, decoded from the bit patterns and
// then checked against the shortest form, the surrogates and the end of Unicode. Sets `length`
// to 0 when there is none.
inline char32_t DecodeUtf8At(std::string_view bytes, std::size_t at, std::size_t& length)
{
    const auto lead = static_cast<unsigned char>(bytes[at]);
    length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
    if (length == 0 || at + length > bytes.size()) {
        length = 0;
        return 0;
    }
    static constexpr unsigned char kLeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    char32_t c = lead & kLeadBits[length];
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(bytes[at + k]);
        if ((next & 0xC0) != 0x80) {
            length = 0;
            return 0;
        }
        c = (c << 6) | (next & 0x3F);
    }
    if (c < kSmallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        length = 0;
        return 0;
    }
    return c;
}

// Whether every byte of `text` belongs to an XML character in a file of `encoding`.
inline bool IsXmlText(std::string_view text, TTextEncoding encoding)
{
    for (std::size_t at = 0; at < text.size();) {
        std::size_t length = 1;
        char32_t c = static_cast<unsigned char>(text[at]);
        if (encoding == TTextEncoding::Utf8)
            c = DecodeUtf8At(text, at, length);
        if (length == 0 || !IsXmlChar(c) || (encoding == TTextEncoding::Ascii && c >= 0x80))
            return false;
        at += length;
    }
    return true;
}

// What a file of `encoding` may hold of a rating: its characters that XML allows, less the
// line ends; a byte that starts no character is dropped alone.
inline std::string ReferenceSafeRating(std::string_view rating, TTextEncoding encoding)
{
    std::string kept;
    for (std::size_t at = 0; at < rating.size();) {
        std::size_t length = 1;
        char32_t c = static_cast<unsigned char>(rating[at]);
        if (encoding == TTextEncoding::Utf8)
            c = DecodeUtf8At(rating, at, length);
        if (length == 0) {
            ++at;
            continue;
        }
        if (IsXmlChar(c) && c != 0xA && c != 0xD && (encoding != TTextEncoding::Ascii || c < 0x80))
            kept.append(rating.substr(at, length));
        at += length;
    }
    return kept;
}

// The encoding the start of a file declares: a byte order mark means UTF-8; otherwise "<?xml"
// and a blank at the very start open a declaration that runs to the first "?>" within the
// first kDeclarationSearchLength bytes and holds blank-separated name="value" or name='value'
// pairs; an "encoding" other than UTF-8 (any case, with or without the hyphen) means a
// single-byte file (US-ASCII by any of its names an ASCII one), anything else UTF-8. Nothing while more bytes could
// still change that.
inline std::optional<TTextEncoding> ReferenceDeclaredEncoding(std::string_view start)
{
    const bool more_may_come = start.size() < kDeclarationSearchLength;
    const std::string_view head = start.substr(0, kDeclarationSearchLength);
    const std::optional<TTextEncoding> undecided
        = more_may_come ? std::nullopt : std::optional<TTextEncoding>(TTextEncoding::Utf8);
    const auto is_blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    const auto is_letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };

    const std::string_view mark = "\xEF\xBB\xBF";
    std::size_t same = 0;
    while (same < mark.size() && same < head.size() && head[same] == mark[same])
        ++same;
    if (same == mark.size())
        return TTextEncoding::Utf8;
    if (same == head.size())
        return undecided;

    const std::string_view opener = "<?xml";
    same = 0;
    while (same < opener.size() && same < head.size() && head[same] == opener[same])
        ++same;
    if (same == head.size() && same <= opener.size())
        return undecided;
    if (same < opener.size() || !is_blank(head[opener.size()]))
        return TTextEncoding::Utf8;
    const std::size_t closer = head.find("?>", opener.size());
    if (closer == std::string_view::npos)
        return undecided;

    const std::string_view inside = head.substr(opener.size(), closer - opener.size());
    std::optional<std::string> encoding;
    std::size_t i = 0;
    for (;;) {
        const std::size_t blanks_from = i;
        while (i < inside.size() && is_blank(inside[i]))
            ++i;
        if (i == inside.size())
            break;
        if (i == blanks_from)
            return TTextEncoding::Utf8;
        const std::size_t name_from = i;
        while (i < inside.size() && is_letter(inside[i]))
            ++i;
        const std::string_view name = inside.substr(name_from, i - name_from);
        while (i < inside.size() && is_blank(inside[i]))
            ++i;
        if (name.empty() || i == inside.size() || inside[i] != '=')
            return TTextEncoding::Utf8;
        ++i;
        while (i < inside.size() && is_blank(inside[i]))
            ++i;
        if (i == inside.size() || (inside[i] != '"' && inside[i] != '\''))
            return TTextEncoding::Utf8;
        const char quote = inside[i++];
        const std::size_t value_from = i;
        while (i < inside.size() && inside[i] != quote)
            ++i;
        if (i == inside.size())
            return TTextEncoding::Utf8;
        if (name == "encoding")
            encoding = std::string(inside.substr(value_from, i - value_from));
        ++i;
    }
    if (!encoding)
        return TTextEncoding::Utf8;
    for (char& c : *encoding) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    if (*encoding == "utf-8" || *encoding == "utf8")
        return TTextEncoding::Utf8;
    for (const char* ascii : {"us-ascii", "ascii", "ansi_x3.4-1968", "ansi_x3.4-1986", "iso646-us", "iso_646.irv:1991",
             "iso-ir-6", "us", "ibm367", "cp367", "csascii"}) {
        if (*encoding == ascii)
            return TTextEncoding::Ascii;
    }
    return TTextEncoding::SingleByte;
}

} // namespace fuzz

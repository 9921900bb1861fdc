#include "core/xml_text.h"

#include "core/ascii_case.h"
#include "core/utf8.h"

#include <algorithm>

namespace {

constexpr std::string_view kCdataOpener = "<![CDATA[";
constexpr std::string_view kCdataCloser = "]]>";
constexpr std::string_view kBlanks = " \t\r\n";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kDeclarationOpener = "<?xml";
constexpr std::string_view kDeclarationCloser = "?>";

bool IsAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// US-ASCII by the names that the IANA registry gives it.
bool IsAsciiName(std::string_view encoding)
{
    constexpr std::string_view kNames[] = {"us-ascii", "ascii", "ansi_x3.4-1968", "ansi_x3.4-1986", "iso646-us",
        "iso_646.irv:1991", "iso-ir-6", "us", "ibm367", "cp367", "csascii"};
    return std::any_of(std::begin(kNames), std::end(kNames),
        [encoding](std::string_view name) { return EqualsIgnoringCase(encoding, name); });
}

std::string_view WithoutLeadingBlanks(std::string_view text)
{
    return text.substr(std::min(text.find_first_not_of(kBlanks), text.size()));
}

// The value of the "encoding" pseudo-attribute in what lies between "<?xml" and "?>". Nothing
// when there is none, or when the declaration is not a row of name="value" pairs, each after a
// blank, which no XML reader would take for a declaration either.
std::optional<std::string_view> EncodingAttribute(std::string_view attributes)
{
    std::optional<std::string_view> encoding;
    for (;;) {
        const std::string_view rest = WithoutLeadingBlanks(attributes);
        if (rest.empty())
            return encoding;
        if (rest.size() == attributes.size())
            return std::nullopt;
        std::size_t name_length = 0;
        while (name_length < rest.size() && IsAsciiLetter(rest[name_length]))
            ++name_length;
        const std::string_view name = rest.substr(0, name_length);
        std::string_view value = WithoutLeadingBlanks(rest.substr(name_length));
        if (name.empty() || !value.starts_with('='))
            return std::nullopt;
        value = WithoutLeadingBlanks(value.substr(1));
        if (value.empty() || (value.front() != '"' && value.front() != '\''))
            return std::nullopt;
        const std::size_t quote = value.find(value.front(), 1);
        if (quote == std::string_view::npos)
            return std::nullopt;
        if (name == "encoding")
            encoding = value.substr(1, quote - 1);
        attributes = value.substr(quote + 1);
    }
}

// XML's characters, less the line ends, which have no place in a rating on one line.
bool IsRatingCharacter(char32_t c)
{
    return c == '\t' || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

} // namespace

std::string EscapeForElementText(std::string_view text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (const char byte : text) {
        switch (byte) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        default: escaped += byte; break;
        }
    }
    return escaped;
}

std::string EscapeForCdata(std::string_view text)
{
    // "]]" ends one section and ">" starts the next, which the reader joins back together.
    constexpr std::string_view kSplitCloser = "]]]]><![CDATA[>";
    std::string escaped;
    escaped.reserve(text.size());
    for (std::size_t closer; (closer = text.find(kCdataCloser)) != std::string_view::npos;) {
        escaped.append(text.substr(0, closer));
        escaped.append(kSplitCloser);
        text.remove_prefix(closer + kCdataCloser.size());
    }
    escaped.append(text);
    return escaped;
}

std::optional<TCdataSection> AsSingleCdataSection(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos)
        return std::nullopt;
    const std::size_t last = text.find_last_not_of(kBlanks);
    const std::string_view section = text.substr(first, last + 1 - first);
    if (section.size() < kCdataOpener.size() + kCdataCloser.size() || !section.starts_with(kCdataOpener))
        return std::nullopt;
    // The first closer after the opener must be the one at the very end; an earlier one would
    // end the section with text or a second section behind it.
    const std::size_t inner_end = section.size() - kCdataCloser.size();
    if (section.find(kCdataCloser, kCdataOpener.size()) != inner_end)
        return std::nullopt;
    return TCdataSection{text.substr(0, first), section.substr(kCdataOpener.size(), inner_end - kCdataOpener.size()),
        text.substr(last + 1)};
}

std::optional<TTextEncoding> DeclaredEncoding(std::string_view start)
{
    const bool may_wait = start.size() < kDeclarationSearchLength;
    const std::string_view head = start.substr(0, kDeclarationSearchLength);
    if (head.starts_with(kByteOrderMark))
        return TTextEncoding::Utf8;
    // Too short to tell: the start of a byte order mark, or of "<?xml" and its blank.
    if (kByteOrderMark.starts_with(head)
        || (head.size() <= kDeclarationOpener.size() && kDeclarationOpener.starts_with(head)))
        return may_wait ? std::nullopt : std::optional(TTextEncoding::Utf8);
    if (!head.starts_with(kDeclarationOpener)
        || kBlanks.find(head[kDeclarationOpener.size()]) == std::string_view::npos)
        return TTextEncoding::Utf8;
    const std::size_t closer = head.find(kDeclarationCloser, kDeclarationOpener.size());
    if (closer == std::string_view::npos)
        return may_wait ? std::nullopt : std::optional(TTextEncoding::Utf8);
    const auto encoding = EncodingAttribute(head.substr(kDeclarationOpener.size(), closer - kDeclarationOpener.size()));
    if (!encoding || EqualsIgnoringCase(*encoding, "utf-8") || EqualsIgnoringCase(*encoding, "utf8"))
        return TTextEncoding::Utf8;
    if (IsAsciiName(*encoding))
        return TTextEncoding::Ascii;
    return TTextEncoding::SingleByte;
}

void TEncodingDeclaration::Feed(std::string_view line)
{
    if (known_)
        return;
    start_.append(line.substr(0, kDeclarationSearchLength - start_.size()));
    known_ = DeclaredEncoding(start_);
    if (known_)
        start_ = std::string();
}

std::string XmlSafeRating(std::string_view rating, TTextEncoding encoding)
{
    std::string safe;
    safe.reserve(rating.size());
    while (!rating.empty()) {
        TUtf8Sequence next{1, static_cast<unsigned char>(rating.front())};
        if (encoding == TTextEncoding::Utf8) {
            next = FirstUtf8Sequence(rating);
            // A byte that starts no sequence goes alone; the bytes after it are looked at anew.
            if (next.length == 0) {
                rating.remove_prefix(1);
                continue;
            }
        }
        if (IsRatingCharacter(next.character) && (encoding != TTextEncoding::Ascii || next.character < 0x80))
            safe.append(rating.substr(0, next.length));
        rating.remove_prefix(next.length);
    }
    return safe;
}

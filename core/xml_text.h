#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The little XML knowledge that putting a rating into an element's text needs. The rating
// comes from the network, so it must not be able to change the structure of the file.

// `text` for plain element content: "&", "<" and ">" as character references.
std::string EscapeForElementText(std::string_view text);

// `text` for the inside of a CDATA section: every "]]>" split across two sections, so that
// it reads the same but can no longer close the section.
std::string EscapeForCdata(std::string_view text);

// An element text that is one CDATA section with nothing but blanks around it.
struct TCdataSection {
    std::string_view before; // the blanks in front of "<![CDATA["
    std::string_view inner;  // what the section holds
    std::string_view after;  // the blanks behind "]]>"
};

// The section when `text` is exactly one, apart from blanks around it; otherwise nothing, also
// for text that merely holds a section somewhere or holds two.
std::optional<TCdataSection> AsSingleCdataSection(std::string_view text);

// How a file's bytes are to be read, as far as a rating put into it is concerned.
enum class TTextEncoding {
    // No declaration, a UTF-8 byte order mark, or a declared "UTF-8" (or "UTF8", in any case):
    // only well-formed UTF-8.
    Utf8,
    // Another declared encoding, such as windows-1252 or ISO-8859-1: every byte is a character.
    SingleByte,
    // A declared "US-ASCII" (or one of its other names): bytes above 0x7F are no characters at
    // all, and a parser refuses the whole file for one of them.
    Ascii
};

// A declaration that has not closed within this many bytes of the file's start is taken for
// none at all.
inline constexpr std::size_t kDeclarationSearchLength = 1024;

// The encoding that the start of a file declares in its XML declaration: "<?xml" and a blank
// at the very start, up to the first "?>", holding name="value" pairs apart by blanks. A byte
// order mark, or no such declaration, means UTF-8. Nothing while `start` may still be the
// beginning of a declaration that has not closed; from kDeclarationSearchLength bytes on,
// always an answer.
std::optional<TTextEncoding> DeclaredEncoding(std::string_view start);

// Finds the declared encoding from a file's lines as they are read, from the first on.
class TEncodingDeclaration {
public:
    void Feed(std::string_view line);
    // UTF-8 until the declaration has been read whole: its rule is the stricter of the two.
    TTextEncoding encoding() const { return known_.value_or(TTextEncoding::Utf8); }
    // Whether the declaration has been read whole, or is known to be missing.
    bool known() const { return known_.has_value(); }

private:
    std::string start_;
    std::optional<TTextEncoding> known_;
};

// `rating` without the bytes that a file of `encoding` may not hold: control characters other
// than the tab (line ends included), in ASCII every byte above 0x7F, and in UTF-8 every byte
// that is not part of a well-formed
// sequence of a character that XML allows (so no surrogates, nothing beyond U+10FFFF, no
// U+FFFE or U+FFFF). A character cut off at the rating's end is such a broken sequence, so it
// is left out whole.
std::string XmlSafeRating(std::string_view rating, TTextEncoding encoding);

#pragma once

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

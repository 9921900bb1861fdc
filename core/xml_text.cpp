#include "core/xml_text.h"

namespace {

constexpr std::string_view kCdataOpener = "<![CDATA[";
constexpr std::string_view kCdataCloser = "]]>";
constexpr std::string_view kBlanks = " \t\r\n";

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

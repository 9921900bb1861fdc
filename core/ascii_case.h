#pragma once

#include <string>
#include <string_view>

// Letter case in the protocol's and the file's own words (a scheme, a header's value, an
// encoding's name, a file's extension): ASCII only, whatever the process's locale, so that
// "HTTP" stays "http" under a Turkish locale and no byte above 0x7F ever folds into a letter.
constexpr char AsciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// `text` with its ASCII capitals made small: a header's name, a host, a media type.
inline std::string AsciiLowered(std::string_view text)
{
    std::string lowered(text);
    for (char& c : lowered)
        c = AsciiLower(c);
    return lowered;
}

// Whether `a` and `b` are the same text when ASCII letters are taken without their case.
constexpr bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::string_view::size_type i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    }
    return true;
}

// Whether `text` ends in `end` when ASCII letters are taken without their case: ".gpx", ".GPX".
constexpr bool EndsWithIgnoringCase(std::string_view text, std::string_view end)
{
    return text.size() >= end.size() && EqualsIgnoringCase(text.substr(text.size() - end.size()), end);
}

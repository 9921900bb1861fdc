#pragma once

// The rewrite done the old, plain way, line by line: the file's text-mode pieces, each searched
// for each tag on its own, edited in place and written out with CR LF line ends. The product
// copies the runs between edits without reading them, from what its scan noted; this is what
// it must give, byte for byte. Plain C++, shared by the tests and the fuzz targets.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/placement.h"
#include "core/waypoints.h"
#include "core/xml_text.h"
#include "tests/support/reference_text.h"

// The rules that the reference takes from elsewhere; the fuzz targets hand in plain readings of
// their own, and watch every edit.
struct TReferenceRewriteRules {
    std::function<std::optional<TTextEncoding>(std::string_view start)> declaredEncoding = DeclaredEncoding;
    std::function<std::string(std::string_view rating, TTextEncoding encoding)> safeRating = XmlSafeRating;
    // Told each element text before and after its edit, and the rating text put in.
    std::function<void(std::string_view before, std::string_view after, std::string_view rating)> edited;
};

namespace reference_rewrite_detail {

// Edits the first element text that `opening` starts. False when the element is there but not
// whole, which ends the edits of the line.
inline bool EditField(std::string& line, std::string_view opening, const std::string& rating, TPlacement placement,
    const TReferenceRewriteRules& rules)
{
    const auto tag = line.find(opening);
    if (tag == std::string::npos)
        return true;
    const auto bracket = line.find('>', tag);
    if (bracket == std::string::npos)
        return false;
    const auto end = line.find("</", bracket + 1);
    if (end == std::string::npos)
        return false;
    const std::string before = line.substr(bracket + 1, end - bracket - 1);
    std::string after = before;
    TWaypoints::AddRatingToText(after, rating, placement);
    if (rules.edited)
        rules.edited(before, after, rating);
    line.replace(bracket + 1, before.size(), after);
    return true;
}

} // namespace reference_rewrite_detail

// The bytes that rewriting `file` with the ratings of `list` at `placement` must give.
inline std::string ReferenceRewrite(
    std::string_view file, const TWaypoints& list, TPlacement placement, const TReferenceRewriteRules& rules = {})
{
    std::string out;
    bool in_waypoint = false;
    std::string rating;
    std::string read;
    for (std::string line : ReferencePieces(file)) {
        // A rating goes in with what the file may hold of it, by the encoding that the file has
        // declared by then, UTF-8 until it has.
        if (read.size() < kDeclarationSearchLength)
            read += line;
        const TTextEncoding encoding = rules.declaredEncoding(read).value_or(TTextEncoding::Utf8);
        if (line.find("<wpt") != std::string::npos) {
            in_waypoint = true;
            rating.clear();
        }
        if (line.find("</wpt") != std::string::npos)
            in_waypoint = false;
        if (in_waypoint) {
            bool whole = true;
            const auto tag = line.find("<name");
            if (tag != std::string::npos) {
                const auto bracket = line.find('>', tag);
                const auto end = bracket == std::string::npos ? bracket : line.find("</", bracket + 1);
                if (end == std::string::npos)
                    whole = false;
                else
                    rating = list.FindRating(std::string_view(line).substr(bracket + 1, end - bracket - 1));
            }
            // A rating that keeps nothing still counts as one: its parentheses go in.
            const std::string rating_text = rules.safeRating(rating, encoding);
            if (whole && !rating.empty()
                && reference_rewrite_detail::EditField(line, "<desc", rating_text, placement, rules))
                reference_rewrite_detail::EditField(line, "<groundspeak:name", rating_text, placement, rules);
        }
        out += line;
    }
    return WithCrLf(out);
}

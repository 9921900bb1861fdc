#include "core/gpx_rewriter.h"

#include <new>
#include <string>

#include "core/crlf_writer.h"
#include "core/platform/file_layer.h"
#include "core/platform/file_replacement.h"
#include "core/gpx_lines.h"
#include "core/messenger.h"
#include "core/text_file_reader.h"
#include "core/waypoints.h"
#include "core/xml_text.h"

namespace {

std::string JoinRating(std::string_view rating, std::string_view text, TPlacement placement)
{
    std::string joined;
    joined.reserve(rating.size() + text.size() + 3);
    switch (placement) {
    case TPlacement::beginning: joined.append("(").append(rating).append(") ").append(text); break;
    case TPlacement::end: joined.append(text).append(" (").append(rating).append(")"); break;
    }
    return joined;
}

// What the edit of one element did to its line.
enum class TEdit {
    Absent,     // the line does not hold the element
    Unfinished, // the element is not whole on this line, which ends the edits of the line
    Edited      // the rating is in its text, and what followed the text has moved
};

// Puts the rating into the text of the element whose tag starts at `tag` (npos: none).
TEdit EditElementText(
    std::string& line, std::size_t tag, std::string_view rating, TPlacement placement, std::string& field)
{
    const TElementText text = ElementTextAt(line, tag);
    if (text.kind == TElementText::TKind::Absent)
        return TEdit::Absent;
    if (text.kind == TElementText::TKind::Unfinished)
        return TEdit::Unfinished;
    field.assign(line, text.begin, text.length);
    AddRatingToText(field, rating, placement);
    line.replace(text.begin, text.length, field);
    return TEdit::Edited;
}

} // namespace

void AddRatingToText(std::string& text, std::string_view rating, TPlacement placement)
{
    if (!PlacementIndex(placement))
        return;
    // Without memory for the new text the old one stays.
    try {
        if (const auto section = AsSingleCdataSection(text)) {
            std::string edited(section->before);
            edited.append("<![CDATA[")
                .append(JoinRating(EscapeForCdata(rating), section->inner, placement))
                .append("]]>")
                .append(section->after);
            text = std::move(edited);
        } else {
            text = JoinRating(EscapeForElementText(rating), text, placement);
        }
    } catch (const std::bad_alloc&) {
    }
}

bool RewriteGpxWithRatings(const std::string& path, TPlacement placement, const TWaypoints& list,
    const std::string& temporary_folder, TMessenger& messenger)
{
    // Each file message names the file and the reason, taken where the failure happened.
    const auto fail = [&messenger](const char* text, const TFileError& error = {}) {
        messenger.ShowMessage(FileMessage(text, error), TMessageIcon::Warning);
        return false;
    };

    TTextFileReader reader;
    TFileReplacement replacement(temporary_folder);
    TCrlfWriter writer(replacement.file());
    std::string line;
    std::string field;
    if (!reader.HasBuffer() || !writer.HasBuffer() || !ReserveLineBuffer(line) || !ReserveLineBuffer(field))
        return fail("Failed to allocate buffer");

    // The file is taken as it is when it opens: only that file, unchanged since, is replaced.
    constexpr const char* kUnableToOpen = "Unable to open GPX file";
    TFileIdentity read;
    if (!reader.Open(path))
        return fail(kUnableToOpen, {path, reader.FailureReason()});
    if (!reader.Identify(read))
        return fail(kUnableToOpen, {path, LastSystemReason()});
    if (!replacement.SetTarget(path, read))
        return fail(kUnableToOpen, replacement.Error());
    if (!replacement.Create())
        return fail("Failed to create temporary file", replacement.Error());

    bool in_waypoint = false;
    // The rating as the list holds it, which decides whether the waypoint is rated, and the
    // part of it that the file may hold, which goes into its texts.
    std::string rating;
    std::string rating_text;
    TEncodingDeclaration declaration;
    for (;;) {
        const TTextFileReader::TResult read = reader.ReadPiece(line);
        if (read == TTextFileReader::TResult::End)
            break;
        if (read == TTextFileReader::TResult::Error)
            return fail("Failed to read GPX file", {path, reader.FailureReason()});

        declaration.Feed(line);
        const TGpxLineTags tags = FindGpxLineTags(line);
        if (tags.waypointOpening != TGpxLineTags::npos) {
            in_waypoint = true;
            rating.clear();
            rating_text.clear();
        }
        if (tags.waypointClosing != TGpxLineTags::npos)
            in_waypoint = false;
        if (in_waypoint) {
            const TElementText name = ElementTextAt(line, tags.name);
            if (name.kind == TElementText::TKind::Found) {
                rating = list.FindRating(std::string_view(line).substr(name.begin, name.length));
                rating_text = XmlSafeRating(rating, declaration.encoding());
            }
            if (name.kind != TElementText::TKind::Unfinished && !rating.empty()) {
                const TEdit description = EditElementText(line, tags.description, rating_text, placement, field);
                // The description's edit moves what follows it, and a rating inside a CDATA
                // section may itself hold the cache name's tag: the edited line is searched again.
                if (description == TEdit::Absent)
                    EditElementText(line, tags.cacheName, rating_text, placement, field);
                else if (description == TEdit::Edited)
                    EditElementText(line, line.find(kCacheNameOpening), rating_text, placement, field);
            }
        }
        if (!writer.Write(line))
            return fail("Failed to write temporary file", replacement.Error());
    }
    if (!writer.Flush())
        return fail("Failed to write temporary file", replacement.Error());

    switch (replacement.Replace()) {
    case TFileReplacement::TResult::Replaced: return true;
    case TFileReplacement::TResult::WriteFailed: return fail("Failed to write temporary file", replacement.Error());
    case TFileReplacement::TResult::ReplaceFailed: break;
    }
    return fail("Failed to replace GPX file", replacement.Error());
}

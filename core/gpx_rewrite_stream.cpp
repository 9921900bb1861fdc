#include "core/gpx_rewrite_stream.h"

#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "core/byte_source.h"
#include "core/crlf_writer.h"
#include "core/gpx_layout.h"
#include "core/gpx_lines.h"
#include "core/offset_map.h"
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

// Reads the piece that `entry` places into `line` as the scanner read it: the carriage return of
// its closing line feed dropped. False when the source no longer holds such a piece there.
bool ReadEditablePiece(TByteSource& source, const TGpxLayout::TEntry& entry, std::string& line)
{
    // A piece is at most a full one and the carriage return of its line feed.
    if (entry.length > TTextFileReader::kMaxPieceLength + 1)
        return false;
    line.resize(entry.length);
    if (entry.length == 0
        || source.ReadAt(entry.offset, line.data(), entry.length) != static_cast<long long>(entry.length))
        return false;
    if (line.size() >= 2 && line.back() == '\n' && line[line.size() - 2] == '\r')
        line.erase(line.size() - 2, 1);
    return true;
}

TGpxRewriteResult Rewrite(
    const TGpxRewriteSource& source, const TWaypoints& list, TPlacement placement, TOutputFile& sink, TOffsetMap* map)
{
    TCrlfWriter writer(sink);
    std::string line;
    std::string field;
    if (!writer.HasBuffer() || !ReserveLineBuffer(line) || !ReserveLineBuffer(field))
        return TGpxRewriteResult::OutOfMemory;
    writer.NoteInsertionsIn(map);
    const auto write_failed
        = [&writer] { return writer.HasBuffer() ? TGpxRewriteResult::WriteFailed : TGpxRewriteResult::OutOfMemory; };

    // Runs of the input between the pieces that get a rating are copied as they are, with line
    // feeds given their carriage returns where they lack them.
    unsigned long long copied_to = 0;
    bool bare_line_feeds = false;
    // The rating as the list holds it, which decides whether the waypoint is rated, and the
    // part of it that the file may hold, which goes into its texts; looked up at the first
    // piece that may take it.
    std::optional<std::string_view> name;
    TTextEncoding encoding = TTextEncoding::Utf8;
    bool looked_up = true;
    std::string rating;
    std::string rating_text;
    TGpxLayout::TCursor cursor(source.layout);
    for (TGpxLayout::TEntry entry = cursor.Next(); entry.kind != TGpxLayout::TEntry::TKind::End;
         entry = cursor.Next()) {
        if (entry.kind == TGpxLayout::TEntry::TKind::Name) {
            name = entry.name;
            encoding = entry.encoding;
            looked_up = false;
            continue;
        }
        if (!looked_up) {
            // A name too long for any waypoint finds none.
            rating = name ? list.FindRating(*name) : std::string();
            rating_text = XmlSafeRating(rating, encoding);
            looked_up = true;
        }
        bare_line_feeds = bare_line_feeds || entry.bareBefore;
        if (rating.empty()) {
            bare_line_feeds = bare_line_feeds || entry.bareInPiece;
            continue;
        }
        if (!writer.CopyFrom(source.bytes, copied_to, entry.offset - copied_to, bare_line_feeds))
            return write_failed();
        if (!ReadEditablePiece(source.bytes, entry, line))
            return TGpxRewriteResult::ReadFailed;
        const TGpxLineTags tags = FindGpxLineTags(line);
        // The piece must still be what the scan saw; bytes changed behind the scan's back are
        // never written with edits in the wrong places.
        if (tags.description == TGpxLineTags::npos && tags.cacheName == TGpxLineTags::npos)
            return TGpxRewriteResult::ReadFailed;
        const TEdit description = EditElementText(line, tags.description, rating_text, placement, field);
        // The description's edit moves what follows it, and a rating inside a CDATA section may
        // itself hold the cache name's tag: the edited line is searched again.
        if (description == TEdit::Absent)
            EditElementText(line, tags.cacheName, rating_text, placement, field);
        else if (description == TEdit::Edited)
            EditElementText(line, line.find(kCacheNameOpening), rating_text, placement, field);
        const unsigned long long line_begin = writer.Written();
        if (!writer.Write(line))
            return write_failed();
        if (map != nullptr)
            map->AddEdit(entry.offset, static_cast<std::uint32_t>(entry.length), line_begin,
                static_cast<std::uint32_t>(writer.Written() - line_begin));
        copied_to = entry.offset + entry.length;
        bare_line_feeds = false;
    }
    bare_line_feeds = bare_line_feeds || source.layout.tailHasBareLineFeed();
    // The input must end where it ended when it was scanned; a file's replace checks that it
    // did not grow either.
    const unsigned long long size = source.layout.fileSize();
    if (size < copied_to || !writer.CopyFrom(source.bytes, copied_to, size - copied_to, bare_line_feeds)
        || !writer.Flush())
        return write_failed();
    return TGpxRewriteResult::Written;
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

TGpxRewriteResult RewriteGpxStream(
    const TGpxRewriteSource& source, const TWaypoints& list, TPlacement placement, TOutputFile& sink, TOffsetMap* map)
{
    // The offset map grows with the edits; without memory for it the rewrite is not whole.
    try {
        return Rewrite(source, list, placement, sink, map);
    } catch (const std::bad_alloc&) {
        return TGpxRewriteResult::OutOfMemory;
    }
}

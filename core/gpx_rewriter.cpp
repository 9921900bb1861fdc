#include "core/gpx_rewriter.h"

#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "core/crlf_writer.h"
#include "core/file_window.h"
#include "core/platform/file_error.h"
#include "core/platform/file_layer.h"
#include "core/platform/file_replacement.h"
#include "core/gpx_layout.h"
#include "core/gpx_lines.h"
#include "core/gpx_scanner.h"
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

namespace {

// The file being rewritten: read by offset, between the runs that are copied whole.
using TSourceFile = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// Reads the piece that `entry` places into `line` as the scanner read it: the carriage return of
// its closing line feed dropped. False when the file no longer holds such a piece there.
bool ReadEditablePiece(TFileWindow& source, const TGpxLayout::TEntry& entry, std::string& line)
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

// How a rewrite ended: `failure` names what failed, and is null when the file was replaced or
// the user cancelled a wait.
struct TRewriteEnd {
    bool replaced = false;
    const char* failure = nullptr;
    TFileError error; // which file failed, and why
};

// Each file message names the file and the reason, taken where the failure happened.
TRewriteEnd fail(const char* text, TFileError error = {})
{
    return {false, text, std::move(error)};
}

// The rewrite itself, which holds the GPX file, the copy and its lock, and any copy beside the
// file only until it returns.
TRewriteEnd Rewrite(const std::string& path, TPlacement placement, const TWaypoints& list,
    const std::string& temporary_folder, const TGpxLayout* scanned, const TWaitTurn& wait)
{

    TTextFileReader reader;
    TFileReplacement replacement(temporary_folder, wait);
    TCrlfWriter writer(replacement.file());
    std::string line;
    std::string field;
    if (!reader.HasBuffer() || !writer.HasBuffer() || !ReserveLineBuffer(line) || !ReserveLineBuffer(field))
        return fail("Failed to allocate buffer");

    // The file is taken as it is when it opens: only that file, unchanged since, is replaced.
    constexpr const char* kUnableToOpen = "Unable to open GPX file";
    std::string open_reason;
    TSourceFile source(path.empty() ? nullptr : OpenForReadingNoWait(path, &open_reason), &std::fclose);
    TFileIdentity read;
    if (source == nullptr)
        return fail(kUnableToOpen, {path, open_reason});
    if (!IdentifyOpenFile(source.get(), read))
        return fail(kUnableToOpen, {path, LastSystemReason()});
    if (!replacement.SetTarget(path, read))
        return fail(kUnableToOpen, replacement.Error());
    switch (replacement.Create()) {
    case TFileReplacement::TCreated::Created: break;
    case TFileReplacement::TCreated::Failed: return fail("Failed to create temporary file", replacement.Error());
    case TFileReplacement::TCreated::Cancelled: return {};
    }

    // The scan's layout serves when it is of this very version of the file; otherwise the file
    // is scanned here, once more.
    TGpxLayout own;
    const TGpxLayout* layout = scanned;
    if (layout == nullptr || !layout->Fits(read)) {
        if (!reader.ReadFrom(source.get()))
            return fail(kUnableToOpen, {path, reader.FailureReason()});
        try {
            if (!ScanGpxPieces(reader, line, nullptr, &own))
                return fail("Failed to read GPX file", {path, reader.FailureReason()});
        } catch (const std::bad_alloc&) {
        }
        own.Finish(read);
        if (!own.Fits(read))
            return fail("Failed to allocate buffer");
        layout = &own;
    }

    // From here on the file is read by offset, the short reads through a window of it.
    TFileWindow window(source.get());
    if (!window.HasBuffer())
        return fail("Failed to allocate buffer");

    // Runs of the file between the pieces that get a rating are copied as they are, with line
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
    TGpxLayout::TCursor cursor(*layout);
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
        if (!writer.CopyFrom(window, copied_to, entry.offset - copied_to, bare_line_feeds))
            return fail("Failed to write temporary file", replacement.Error());
        if (!ReadEditablePiece(window, entry, line))
            return fail("Failed to read GPX file", {path, ""});
        const TGpxLineTags tags = FindGpxLineTags(line);
        // The piece must still be what the scan saw; a file changed behind the scan's back is
        // never written with edits in the wrong places.
        if (tags.description == TGpxLineTags::npos && tags.cacheName == TGpxLineTags::npos)
            return fail("Failed to read GPX file", {path, ""});
        const TEdit description = EditElementText(line, tags.description, rating_text, placement, field);
        // The description's edit moves what follows it, and a rating inside a CDATA section may
        // itself hold the cache name's tag: the edited line is searched again.
        if (description == TEdit::Absent)
            EditElementText(line, tags.cacheName, rating_text, placement, field);
        else if (description == TEdit::Edited)
            EditElementText(line, line.find(kCacheNameOpening), rating_text, placement, field);
        if (!writer.Write(line))
            return fail("Failed to write temporary file", replacement.Error());
        copied_to = entry.offset + entry.length;
        bare_line_feeds = false;
    }
    bare_line_feeds = bare_line_feeds || layout->tailHasBareLineFeed();
    // The file must end where it ended when it was scanned; the replace checks that it did not
    // grow either.
    const unsigned long long size = layout->fileSize();
    if (size < copied_to || !writer.CopyFrom(window, copied_to, size - copied_to, bare_line_feeds) || !writer.Flush())
        return fail("Failed to write temporary file", replacement.Error());
    // Windows replaces no file that is open.
    source.reset();

    switch (replacement.Replace()) {
    case TFileReplacement::TResult::Replaced: return {true, nullptr, {}};
    case TFileReplacement::TResult::WriteFailed: return fail("Failed to write temporary file", replacement.Error());
    case TFileReplacement::TResult::ReplaceFailed: break;
    }
    return fail("Failed to replace GPX file", replacement.Error());
}

} // namespace

bool RewriteGpxWithRatings(const std::string& path, TPlacement placement, const TWaypoints& list,
    const std::string& temporary_folder, TMessenger& messenger, const TGpxLayout* scanned, const TWaitTurn& wait)
{
    const TRewriteEnd end = Rewrite(path, placement, list, temporary_folder, scanned, wait);
    // Shown only once the rewrite has let go of every file, lock and copy: a message box may
    // stay open for long, and another run must not wait for it meanwhile.
    if (end.failure != nullptr)
        messenger.ShowMessage(FileMessage(end.failure, end.error), TMessageIcon::Warning);
    return end.replaced;
}

#include "core/gpx_scanner.h"

#include <cstdio>
#include <memory>
#include <new>
#include <string>

#include "core/gpx_layout.h"
#include "core/gpx_lines.h"
#include "core/messages.h"
#include "core/messenger.h"
#include "core/platform/file_error.h"
#include "core/platform/file_layer.h"
#include "core/text_file_reader.h"
#include "core/waypoints.h"
#include "core/xml_text.h"

namespace {

// Notes one piece in the layout. The rules are the rewriter's: a waypoint's rating is that of
// its latest name, so a piece before the first name of its waypoint is never edited, and
// neither is a piece whose name element is not whole.
class TLayoutBuilder {
public:
    explicit TLayoutBuilder(TGpxLayout* layout) : layout_(layout)
    {
        if (layout_ != nullptr)
            layout_->Clear();
    }

    bool wanted() const { return layout_ != nullptr; }

    // `text` is the piece without its line feed; `line_feed`, whether it had one.
    void Piece(const TTextFileReader& reader, std::string_view text, bool line_feed, const TGpxLineTags& tags,
        bool in_waypoint, const TElementText& name)
    {
        if (tags.waypointOpening != TGpxLineTags::npos)
            named_ = false;
        try {
            if (!declarationKnown_) {
                // The declaration's words may be split over lines: it is read as the file has it.
                declaration_.Feed(std::string(text).append(line_feed ? "\n" : ""));
                if (declaration_.known()) {
                    declarationKnown_ = true;
                    layout_->SetDeclaredEncoding(declaration_.encoding());
                }
            }
            if (in_waypoint && name.kind == TElementText::TKind::Found) {
                layout_->AddName(text.substr(name.begin, name.length));
                named_ = true;
            }
            // A line feed whose carriage return the reading dropped took one byte more.
            const bool bare_line_feed = line_feed && reader.PieceFileLength() == text.size() + 1;
            const bool editable = in_waypoint && named_ && name.kind != TElementText::TKind::Unfinished
                && (tags.description != TGpxLineTags::npos || tags.cacheName != TGpxLineTags::npos);
            if (editable)
                layout_->AddEditablePiece(reader.PieceOffset(), reader.PieceFileLength(), bare_line_feed);
            else if (bare_line_feed)
                layout_->NoteBareLineFeed();
        } catch (const std::bad_alloc&) {
            // The names matter more: the scan goes on without the layout, and the rewrite will
            // find it unfinished and read the file for itself.
            layout_->Abandon();
            layout_ = nullptr;
        }
    }

private:
    TGpxLayout* layout_;
    bool named_ = false;
    TEncodingDeclaration declaration_;
    bool declarationKnown_ = false;
};

} // namespace

bool ScanGpxPieces(TTextFileReader& reader, std::string& line, TWaypoints* list, TGpxLayout* layout)
{
    TLayoutBuilder builder(layout);
    bool in_waypoint = false;
    // A piece's line feed changes none of the tags, names or texts found in it: the piece is
    // searched without it.
    std::string_view text;
    bool line_feed = false;
    for (;;) {
        const TTextFileReader::TResult read = reader.ReadPieceView(text, line_feed, line);
        if (read == TTextFileReader::TResult::End)
            return true;
        if (read == TTextFileReader::TResult::Error)
            return false;
        const TGpxLineTags tags = FindGpxLineTags(text);
        if (tags.waypointOpening != TGpxLineTags::npos)
            in_waypoint = true;
        if (tags.waypointClosing != TGpxLineTags::npos)
            in_waypoint = false;
        const TElementText name = in_waypoint ? ElementTextAt(text, tags.name) : TElementText();
        if (list != nullptr && name.kind == TElementText::TKind::Found)
            list->AddWaypoint(text.substr(name.begin, name.length));
        if (builder.wanted())
            builder.Piece(reader, text, line_feed, tags, in_waypoint, name);
    }
}

void ScanGpxNames(const std::string& path, TWaypoints& list, TMessenger& messenger, TGpxLayout* layout)
{
    TTextFileReader reader;
    std::string line;
    if (!reader.HasBuffer() || !ReserveLineBuffer(line)) {
        messenger.Report(TMessage(TMessageId::BufferNotAllocated));
        return;
    }
    std::string reason;
    const TOwnedFile file(path.empty() ? nullptr : OpenForReadingNoWait(path, &reason));
    TFileIdentity opened;
    if (file != nullptr && !IdentifyOpenFile(file.get(), opened))
        reason = LastSystemReason();
    if (file == nullptr || !reason.empty() || !reader.ReadFrom(file.get())) {
        // The list of the previous run stays, ratings and all.
        messenger.Report(
            TMessage(TMessageId::GpxNotOpened, TFileError{path, reason.empty() ? reader.FailureReason() : reason}));
        return;
    }

    list.Clear();
    // A read error ends the scan like the end of the file: the names found so far are kept.
    const bool whole = ScanGpxPieces(reader, line, &list, layout);
    if (layout == nullptr)
        return;
    // A layout is only as good as the file is unchanged: one that another program wrote to
    // meanwhile gets read again by the rewrite.
    TFileIdentity closed;
    if (whole && IdentifyOpenFile(file.get(), closed) && closed == opened)
        layout->Finish(opened);
    else
        layout->Clear();
}

bool ScanOpenGpx(
    std::FILE* file, const TFileIdentity& opened, TWaypoints& list, TGpxLayout* layout, std::string& reason)
{
    TTextFileReader reader;
    std::string line;
    if (!reader.HasBuffer() || !ReserveLineBuffer(line) || !reader.ReadFrom(file))
        return false;
    list.Clear();
    // A read error ends the scan like the end of the file: the names found so far are kept.
    const bool whole = ScanGpxPieces(reader, line, &list, layout);
    reason = reader.FailureReason();
    if (layout == nullptr)
        return true;
    // A layout is only as good as the file is unchanged: one that another program wrote to
    // meanwhile gets read again by the rewrite.
    TFileIdentity closed;
    if (whole && IdentifyOpenFile(file, closed) && closed == opened)
        layout->Finish(opened);
    else
        layout->Clear();
    return true;
}

bool ScanGpxBytes(std::string_view bytes, const TFileIdentity& identity, TWaypoints& list, TGpxLayout& layout)
{
    TTextFileReader reader;
    std::string line;
    if (!reader.HasBuffer() || !ReserveLineBuffer(line) || !reader.ReadFromMemory(bytes))
        return false;
    list.Clear();
    try {
        if (ScanGpxPieces(reader, line, &list, &layout))
            layout.Finish(identity);
    } catch (const std::bad_alloc&) {
    }
    return layout.Fits(identity);
}

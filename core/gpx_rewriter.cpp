#include "core/gpx_rewriter.h"

#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "core/file_window.h"
#include "core/platform/file_error.h"
#include "core/platform/file_layer.h"
#include "core/platform/file_replacement.h"
#include "core/gpx_layout.h"
#include "core/gpx_rewrite_stream.h"
#include "core/gpx_scanner.h"
#include "core/messages.h"
#include "core/messenger.h"
#include "core/text_file_reader.h"
#include "core/waypoints.h"

namespace {

// How a rewrite ended: `failure` names what failed, with the file and why, and is empty when
// the file was replaced or the user cancelled a wait.
struct TRewriteEnd {
    bool replaced = false;
    std::optional<TMessage> failure;
};

// Each file message names the file and the reason, taken where the failure happened.
TRewriteEnd fail(TMessageId id, TFileError error = {})
{
    return {false, TMessage(id, std::move(error))};
}

constexpr TMessageId kUnableToOpen = TMessageId::GpxNotOpened;

// The rewrite itself, which holds the GPX file, the copy and its lock, and any copy beside the
// file only until it returns. The file is taken as it was when it opened (`read`): only that
// file, unchanged since, is replaced.
TRewriteEnd Rewrite(TOwnedFile source, const TFileIdentity& read, const std::string& path, TPlacement placement,
    const TWaypoints& list, const std::string& temporary_folder, const TGpxLayout* scanned, const TWaitTurn& wait)
{
    TTextFileReader reader;
    TFileReplacement replacement(temporary_folder, wait);
    std::string line;
    if (!reader.HasBuffer() || !ReserveLineBuffer(line))
        return fail(TMessageId::BufferNotAllocated);
    if (!replacement.SetTarget(path, read))
        return fail(kUnableToOpen, replacement.Error());
    switch (replacement.Create()) {
    case TFileReplacement::TCreated::Created: break;
    case TFileReplacement::TCreated::Failed: return fail(TMessageId::TemporaryNotCreated, replacement.Error());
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
                return fail(TMessageId::GpxNotRead, {path, reader.FailureReason()});
        } catch (const std::bad_alloc&) {
        }
        own.Finish(read);
        if (!own.Fits(read))
            return fail(TMessageId::BufferNotAllocated);
        layout = &own;
    }

    // From here on the file is read by offset, the short reads through a window of it.
    TFileWindow window(source.get());
    if (!window.HasBuffer())
        return fail(TMessageId::BufferNotAllocated);
    switch (RewriteGpxStream({window, *layout}, list, placement, replacement.file())) {
    case TGpxRewriteResult::Written: break;
    case TGpxRewriteResult::OutOfMemory: return fail(TMessageId::BufferNotAllocated);
    case TGpxRewriteResult::ReadFailed: return fail(TMessageId::GpxNotRead, {path, window.FailureReason()});
    case TGpxRewriteResult::WriteFailed: return fail(TMessageId::TemporaryNotWritten, replacement.Error());
    }
    // Windows replaces no file that is open.
    source.reset();

    switch (replacement.Replace()) {
    case TFileReplacement::TResult::Replaced: return {true, std::nullopt};
    case TFileReplacement::TResult::WriteFailed: return fail(TMessageId::TemporaryNotWritten, replacement.Error());
    case TFileReplacement::TResult::ReplaceFailed: break;
    }
    return fail(TMessageId::GpxNotReplaced, replacement.Error());
}

TRewriteEnd OpenAndRewrite(const std::string& path, TPlacement placement, const TWaypoints& list,
    const std::string& temporary_folder, const TGpxLayout* scanned, const TWaitTurn& wait)
{
    std::string open_reason;
    TOwnedFile source(path.empty() ? nullptr : OpenForReadingNoWait(path, &open_reason));
    TFileIdentity read;
    if (source == nullptr)
        return fail(kUnableToOpen, {path, open_reason});
    if (!IdentifyOpenFile(source.get(), read))
        return fail(kUnableToOpen, {path, LastSystemReason()});
    return Rewrite(std::move(source), read, path, placement, list, temporary_folder, scanned, wait);
}

bool Report(const TRewriteEnd& end, TMessenger& messenger)
{
    // Shown only once the rewrite has let go of every file, lock and copy: a message box may
    // stay open for long, and another run must not wait for it meanwhile.
    if (end.failure)
        messenger.Report(*end.failure);
    return end.replaced;
}

} // namespace

bool RewriteGpxWithRatings(const std::string& path, TPlacement placement, const TWaypoints& list,
    const std::string& temporary_folder, TMessenger& messenger, const TGpxLayout* scanned, const TWaitTurn& wait)
{
    return Report(OpenAndRewrite(path, placement, list, temporary_folder, scanned, wait), messenger);
}

#include "core/rated/gpx_file.h"

#include <string>
#include <utility>

#include "core/gpx_layout.h"
#include "core/gpx_rewriter.h"
#include "core/gpx_scanner.h"
#include "core/messages.h"
#include "core/messenger.h"
#include "core/rated_file.h"
#include "core/waypoints.h"

namespace {

class TGpxFile final : public TRatedFile {
public:
    TGpxFile(TOpenedFile file, std::string temporary_folder)
        : file_(std::move(file)), temporaryFolder_(std::move(temporary_folder))
    {
    }

    bool LoadNames(TWaypoints& list, TMessenger& messenger, const TWaitTurn&) override
    {
        std::string reason;
        const bool scanned
            = file_.file != nullptr && ScanOpenGpx(file_.file.get(), file_.identity, list, &layout_, reason);
        // Not held while the service is asked: another program may save its own version meanwhile,
        // and the rewrite then works on that version, whole, by the layout's check.
        file_.file.reset();
        if (!scanned)
            messenger.Report(TMessage(TMessageId::BufferNotAllocated));
        return scanned;
    }

    bool WriteRatings(
        const TWaypoints& list, TPlacement placement, TMessenger& messenger, const TWaitTurn& turn) override
    {
        // The path with its links resolved at the open: the same file, in whatever version it is now.
        return RewriteGpxWithRatings(file_.path, placement, list, temporaryFolder_, messenger, &layout_, turn);
    }

private:
    TOpenedFile file_;
    const std::string temporaryFolder_;
    // What the scan learnt of the file, which spares the rewrite a second reading.
    TGpxLayout layout_;
};

} // namespace

bool IsGpxFile(TOpenedFile&)
{
    return true;
}

std::unique_ptr<TRatedFile> MakeGpxFile(TOpenedFile file, const TRatedFileSettings& settings)
{
    return std::make_unique<TGpxFile>(std::move(file), settings.temporaryFolder);
}

#include "core/rated/several_files.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "core/deferred_messages.h"
#include "core/messages.h"
#include "core/messenger.h"
#include "core/platform/file_error.h"
#include "core/waypoints.h"

namespace {

// The messages of the files, held until every file has let go of what it holds (its copy, its
// archive), then shown in their order; the last one a file gave is its failure's why (a kind
// says only what went wrong).
class THeldMessages final : public TMessenger {
public:
    void ShowMessage(const std::string& text, TMessageIcon icon) override
    {
        held_.ShowMessage(text, icon);
        if (icon == TMessageIcon::Warning)
            last_ = TFileWhy{text, std::nullopt};
    }
    void Report(const TMessage& message) override
    {
        held_.Report(message);
        last_ = TFileWhy{{}, message};
    }
    // What the file that just failed said last, and forgets it.
    TFileWhy TakeLast() { return std::exchange(last_, {}); }
    void ShowOn(TMessenger& messenger) { held_.ShowOn(messenger); }

private:
    TDeferredMessages held_;
    TFileWhy last_;
};

} // namespace

struct TSeveralFiles::TPart {
    TDeviceFile file;
    TFileReport report;
    // From its load to its write: the file's own kind, and its names in file order.
    std::unique_ptr<TRatedFile> rated;
    std::vector<std::string> names;
    bool loaded = false;
};

TSeveralFiles::TSeveralFiles(std::vector<std::string> paths, TRatedFileSettings settings)
    : paths_(std::move(paths)), settings_(std::move(settings))
{
    for (TDeviceFile& file : DeviceFiles(paths_)) {
        TPart part;
        part.report.path = file.path;
        part.file = std::move(file);
        parts_.push_back(std::move(part));
    }
}

TSeveralFiles::~TSeveralFiles() = default;

bool TSeveralFiles::HasFiles(TMessenger& messenger) const
{
    if (!parts_.empty())
        return true;
    std::string paths;
    for (const std::string& path : paths_)
        paths += (paths.empty() ? "" : ", ") + path;
    const TFileRefusal refusal = paths_.size() == 1 ? TFileRefusal::NoFileInFolder : TFileRefusal::NoFileInFolders;
    messenger.Report(TMessage(TMessageId::GpxNotOpened, TFileError{paths, std::string(ReasonFor(refusal))}));
    return false;
}

bool TSeveralFiles::LoadNames(TWaypoints& list, TMessenger& messenger, const TWaitTurn& turn)
{
    list.Clear();
    THeldMessages held;
    bool anyLoaded = false;
    bool stopped = false;
    for (TPart& part : parts_) {
        // Between two files, so that Cancel is heard in a run of many.
        if (!turn(std::chrono::milliseconds(0))) {
            stopped = true;
            break;
        }
        // Only this file's own warning tells why it failed.
        held.TakeLast();
        if (!part.file.unlistedReason.empty()) {
            held.Report(TMessage(TMessageId::FolderNotRead, TFileError{part.file.path, part.file.unlistedReason}));
            part.report = {part.file.path, TFileOutcome::Failed, held.TakeLast()};
            continue;
        }
        std::unique_ptr<TRatedFile> rated = OpenRatedFile(part.file.path, settings_, held);
        TWaypoints own;
        if (rated == nullptr || !rated->LoadNames(own, held, turn)) {
            part.report = {part.file.path, TFileOutcome::Failed, held.TakeLast()};
            // A load that a turn ended said nothing: it was the user's Cancel.
            if (part.report.why.Empty()) {
                part.report.outcome = TFileOutcome::Cancelled;
                stopped = true;
                break;
            }
            continue;
        }
        if (own.GetCount() == 0) {
            part.report.outcome = TFileOutcome::NothingToRate;
            continue;
        }
        for (const TWaypoint* node = own.head(); node != nullptr; node = node->next)
            part.names.emplace_back(node->name);
        std::reverse(part.names.begin(), part.names.end());
        part.rated = std::move(rated);
        part.loaded = true;
        anyLoaded = true;
    }
    if (stopped) {
        for (TPart& part : parts_)
            part.rated.reset();
        // What the files before the stop said still stands.
        held.ShowOn(messenger);
        return false;
    }
    // One list across the files, as one file that held them all one after the other.
    for (const TPart& part : parts_) {
        for (const std::string& name : part.names)
            list.AddWaypoint(name);
    }
    held.ShowOn(messenger);
    // Files that all hold nothing to rate are loaded: the run says there are no waypoints.
    return anyLoaded || std::any_of(parts_.begin(), parts_.end(), [](const TPart& part) {
        return part.report.outcome == TFileOutcome::NothingToRate;
    });
}

bool TSeveralFiles::WriteRatings(
    const TWaypoints& list, TPlacement placement, TMessenger& messenger, const TWaitTurn& turn)
{
    THeldMessages held;
    bool stopped = false;
    // A turn that says stop is the user's Cancel: the files not written yet stay as they are.
    const TWaitTurn heard = [&turn, &stopped](std::chrono::milliseconds pause) {
        stopped = stopped || !turn(pause);
        return !stopped;
    };
    bool anyRewritten = false;
    for (TPart& part : parts_) {
        if (!part.loaded)
            continue;
        const std::unique_ptr<TRatedFile> rated = std::move(part.rated);
        if (stopped || !heard(std::chrono::milliseconds(0))) {
            part.report.outcome = TFileOutcome::Cancelled;
            continue;
        }
        // Written where one of its names finds a rating, by the rewrite's own lookup.
        const bool gotRating = std::any_of(part.names.begin(), part.names.end(),
            [&list](const std::string& name) { return !list.FindRating(name).empty(); });
        if (!gotRating) {
            part.report.outcome = TFileOutcome::NoRatings;
            continue;
        }
        held.TakeLast();
        if (rated->WriteRatings(list, placement, held, heard)) {
            part.report.outcome = TFileOutcome::Rewritten;
            anyRewritten = true;
        } else if (stopped) {
            part.report.outcome = TFileOutcome::Cancelled;
        } else {
            part.report.outcome = TFileOutcome::Failed;
            part.report.why = held.TakeLast();
        }
    }
    held.ShowOn(messenger);
    return anyRewritten;
}

std::vector<TFileReport> TSeveralFiles::Reports(TAddRatingsOutcome outcome) const
{
    std::vector<TFileReport> reports;
    for (const TPart& part : parts_) {
        TFileReport report = part.report;
        // Loaded, and never written: the run ended before the rewrites.
        if (part.rated != nullptr)
            report.outcome
                = outcome == TAddRatingsOutcome::Cancelled ? TFileOutcome::Cancelled : TFileOutcome::NoRatings;
        reports.push_back(std::move(report));
    }
    return reports;
}

std::unique_ptr<TRatedFile> OpenRatedFiles(
    const std::vector<std::string>& paths, const TRatedFileSettings& settings, TMessenger& messenger)
{
    if (paths.size() == 1 && !IsFolderPath(paths.front()))
        return OpenRatedFile(paths.front(), settings, messenger);
    auto several = std::make_unique<TSeveralFiles>(paths, settings);
    if (!several->HasFiles(messenger))
        return nullptr;
    return several;
}

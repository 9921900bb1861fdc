#include "app/cli/cli_session.h"

#include <string>
#include <utility>
#include <variant>

#include "core/percentage.h"
#include "core/platform/file_error.h"

int ExitStatus(TAddRatingsOutcome outcome, int warnings)
{
    switch (outcome) {
    case TAddRatingsOutcome::Rewritten: return warnings > 0 ? kExitRewrittenInPart : kExitFinished;
    case TAddRatingsOutcome::NoRatings: return warnings > 0 ? kExitNothingWritten : kExitFinished;
    case TAddRatingsOutcome::NotStarted:
    case TAddRatingsOutcome::Cancelled:
    case TAddRatingsOutcome::RewriteFailed: break;
    }
    return kExitNothingWritten;
}

std::optional<int> AnswerWithoutRun(const TCliCommand& command, std::ostream& out, std::ostream& err)
{
    if (const auto* mistake = std::get_if<TCliMistake>(&command)) {
        err << "tavorine-cli: " << mistake->text << "\n" << kCliUsage;
        return kExitNothingWritten;
    }
    if (std::holds_alternative<TCliHelp>(command)) {
        out << kCliUsage;
        return kExitFinished;
    }
    if (std::holds_alternative<TCliVersion>(command)) {
        out << kCliVersion;
        return kExitFinished;
    }
    return std::nullopt;
}

TCliSession::TCliSession(const TCliRun& command, THttpTransport& transport, TTimeoutTimer& timer,
    TAddRatingsSettings settings, std::ostream& out, std::ostream& err, TEventLoopTurn eventLoopTurn)
    : command_(command),
      out_(out),
      window_(out, err, timer, command.placement, std::move(eventLoopTurn)),
      job_(waypoints_, window_, transport, std::move(settings))
{
}

namespace {

int CountShown(const std::string& text)
{
    try {
        return std::stoi(text);
    } catch (const std::exception&) {
        return 0;
    }
}

} // namespace

int TCliSession::Run()
{
    const std::vector<TDeviceFile> files = DeviceFiles(command_.paths);
    const bool oneFileAsNamed
        = command_.paths.size() == 1 && files.size() == 1 && files.front().path == command_.paths.front();
    if (!oneFileAsNamed)
        return RunSeveral(files);
    const TAddRatingsOutcome outcome = job_.AddRatings(files.front().path);
    // A script reads the outcome off the last lines, also when a counter never changed.
    window_.PrintCounters();
    return ExitStatus(outcome, window_.WarningCount());
}

// Each file is rated in turn; one that fails is reported and the others go on, but Ctrl-C
// and the time-out stop the whole run, as they stop the window's.
int TCliSession::RunSeveral(const std::vector<TDeviceFile>& files)
{
    window_.HoldBackWarning(kNoWaypointsFound);
    std::vector<TFileReport> reports;
    bool cancelled = false;
    for (const TDeviceFile& file : files) {
        if (cancelled) {
            reports.push_back(TFileReport{file.path, TFileOutcome::Cancelled, {}});
            continue;
        }
        reports.push_back(RateOneOfSeveral(file));
        cancelled = reports.back().outcome == TFileOutcome::Cancelled;
    }
    if (files.empty()) {
        std::string folders;
        for (const std::string& path : command_.paths)
            folders += (folders.empty() ? "" : ", ") + path;
        window_.ShowMessage(FileMessage(kNoFilesToRate, {folders, {}}), TMessageIcon::Warning);
    }

    window_.PrintCounters(std::to_string(totalWaypoints_), std::to_string(totalRated_),
        totalWaypoints_ > 0 ? FormatPercentage(totalRated_, totalWaypoints_) : "0");
    for (const TFileReport& report : reports)
        out_ << ReportLine(report) << "\n";
    out_.flush();
    return ExitStatusOfFiles(reports, batchFailed_);
}

TFileReport TCliSession::RateOneOfSeveral(const TDeviceFile& file)
{
    TFileReport report{file.path, TFileOutcome::Failed, {}};
    if (!file.unlistedReason.empty()) {
        report.why = FileMessage(kUnableToListFolder, {file.path, file.unlistedReason});
        window_.ShowMessage(report.why, TMessageIcon::Warning);
        return report;
    }
    const int warningsBefore = window_.WarningCount();
    const TAddRatingsOutcome outcome = job_.AddRatings(file.path);
    const int warnings = window_.WarningCount() - warningsBefore;
    switch (outcome) {
    case TAddRatingsOutcome::Rewritten:
    case TAddRatingsOutcome::NoRatings:
        report.outcome = outcome == TAddRatingsOutcome::Rewritten ? TFileOutcome::Rewritten : TFileOutcome::NoRatings;
        totalWaypoints_ += CountShown(window_.WaypointsShown());
        totalRated_ += CountShown(window_.RatingsShown());
        // A warning of a finished run is a batch that failed: its caches are unrated.
        batchFailed_ = batchFailed_ || warnings > 0;
        return report;
    case TAddRatingsOutcome::Cancelled: report.outcome = TFileOutcome::Cancelled; return report;
    case TAddRatingsOutcome::NotStarted:
        // The file opened and held nothing to send: a track file, left alone.
        if (warnings == 1 && window_.LastWarning() == kNoWaypointsFound) {
            report.outcome = TFileOutcome::NothingToRate;
            return report;
        }
        break;
    case TAddRatingsOutcome::RewriteFailed:
        totalWaypoints_ += CountShown(window_.WaypointsShown());
        totalRated_ += CountShown(window_.RatingsShown());
        break;
    }
    report.why = warnings > 0 ? window_.LastWarning() : std::string();
    return report;
}

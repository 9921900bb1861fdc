/*
 * Turns a parsed command line into an exit status. Help, version and mistakes are answered at once
 * with text; for a run AnswerWithoutRun gives an empty optional, and a TCliSession carries the run
 * out. The session weighs the window's warnings together with the job's outcome, because a run can
 * end as Rewritten and still have lost something on the way.
 */
#include "app/cli/cli_session.h"

#include <string>
#include <utility>
#include <variant>

int ExitStatus(TAddRatingsOutcome outcome, int warnings)
{
    // The warnings decide where the outcome alone cannot: Rewritten with one warning gives 2,
    // while NoRatings with one warning gives 1, since no file was changed.
    switch (outcome) {
    case TAddRatingsOutcome::Rewritten: return warnings > 0 ? kExitRewrittenInPart : kExitFinished;
    case TAddRatingsOutcome::NoRatings: return warnings > 0 ? kExitNothingWritten : kExitFinished;
    case TAddRatingsOutcome::NotStarted:
    case TAddRatingsOutcome::Cancelled:
    case TAddRatingsOutcome::RewriteFailed: break;
    }
    return kExitNothingWritten;
}

std::optional<int> AnswerWithoutRun(
    const TCliCommand& command, std::ostream& out, std::ostream& err, TDisplayLanguage language)
{
    if (const auto* mistake = std::get_if<TCliMistake>(&command)) {
        err << "tavorine-cli: " << MistakeText(*mistake, language) << "\n" << CliUsage(language);
        return kExitNothingWritten;
    }
    if (std::holds_alternative<TCliHelp>(command)) {
        out << CliUsage(language);
        return kExitFinished;
    }
    if (std::holds_alternative<TCliVersion>(command)) {
        out << kCliVersion;
        return kExitFinished;
    }
    return std::nullopt;
}

// Members are built in the order the class declares them, so temporaryFolder_ is copied before
// settings is moved into job_, and waypoints_ and window_ exist before job_ receives them.
TCliSession::TCliSession(const TCliRun& command, THttpTransport& transport, TTimeoutTimer& timer,
    TAddRatingsSettings settings, std::ostream& out, std::ostream& err, TEventLoopTurn eventLoopTurn,
    TOutputKind outputKind)
    : command_(command),
      out_(out),
      temporaryFolder_(settings.temporaryFolder),
      window_(out, err, timer, command.placement, std::move(eventLoopTurn), outputKind),
      job_(waypoints_, window_, transport, std::move(settings))
{
}

int TCliSession::Run()
{
    const std::vector<std::string>& paths = command_.paths;
    // A single folder takes the longer way below, as it may hold several files.
    if (paths.size() == 1 && !IsFolderPath(paths.front())) {
        const TAddRatingsOutcome outcome = job_.AddRatings(paths.front());
        // A script reads the outcome off the last lines, also when a counter never changed.
        window_.PrintCounters();
        return ExitStatus(outcome, window_.WarningCount());
    }
    // One run over all the files, which this session keeps so as to tell what became of each.
    TSeveralFiles files(paths, {temporaryFolder_, {}});
    const TAddRatingsOutcome outcome
        = files.HasFiles(window_) ? job_.AddRatings(files) : TAddRatingsOutcome::NotStarted;
    window_.PrintCounters();
    const std::vector<TFileReport> reports = files.Reports(outcome);
    for (const TFileReport& report : reports)
        out_ << ReportLine(report, window_.Language()) << "\n";
    out_.flush();
    return ExitStatusOfFiles(reports, window_.WarningCount() > 0);
}

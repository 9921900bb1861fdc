// tavorine-cli [--beginning | --end] FILE.gpx
//
// The Add Ratings run without a window: the counters and status texts go to standard output
// as they change, the messages to standard error, and Ctrl-C acts as the Cancel button.
// Exit status: 0 when the run finished with the file rewritten or with no ratings found and
// showed no warning on the way; 1 when it showed any warning (a failed batch included), or was
// cancelled; 2 for a wrong command line. A script can thus tell an outage from a file without
// rated caches.

#include <QCoreApplication>
#include <QTimer>

#include <iostream>
#include <variant>

#include "app/cli/command_line.h"
#include "app/cli/interrupt_notifier.h"
#include "app/cli/terminal_window.h"
#include "core/add_ratings.h"
#include "core/file_layer.h"
#include "core/waypoints.h"
#include "service/qt_http_cli.h"
#include "service/reply_file.h"

namespace {

constexpr int kExitFinished = 0;
constexpr int kExitStopped = 1;
constexpr int kExitWrongCommandLine = 2;

// The same time-out as the window's: one request may take this long.
constexpr int kTimeoutMilliseconds = 30000;

int ExitStatus(TAddRatingsOutcome outcome, int warnings)
{
    if (warnings > 0)
        return kExitStopped;
    switch (outcome) {
    case TAddRatingsOutcome::Rewritten:
    case TAddRatingsOutcome::NoRatings:
        return kExitFinished;
    case TAddRatingsOutcome::NotStarted:
    case TAddRatingsOutcome::Cancelled:
    case TAddRatingsOutcome::RewriteFailed:
        break;
    }
    return kExitStopped;
}

int Run(const TCliRun& command)
{
    TWaypoints waypoints;
    TQtHttpCli http;
    // One run per process: the replies go when it ends.
    TReplyFile replyFile(http, SystemTemporaryFolder());
    BindReplyFile(http, replyFile);
    QTimer timeouttimer;
    timeouttimer.setInterval(kTimeoutMilliseconds);

    TTerminalWindow window(std::cout, std::cerr, replyFile, timeouttimer, command.ratingAtBeginning);
    TAddRatings addRatings(waypoints, window);
    QObject::connect(&timeouttimer, &QTimer::timeout, [&addRatings] { addRatings.timeouttimerTimer(); });
    const TInterruptNotifier interrupt([&addRatings] { addRatings.cancelClick(); });

    const TAddRatingsOutcome outcome = addRatings.AddRatings(command.path);
    return ExitStatus(outcome, window.WarningCount());
}

}  // namespace

int main(int argc, char** argv)
{
    const TCliCommand command = ParseCommandLine(argc, argv);
    if (const auto* mistake = std::get_if<TCliMistake>(&command)) {
        std::cerr << "tavorine-cli: " << mistake->text << "\n" << kCliUsage;
        return kExitWrongCommandLine;
    }
    if (std::holds_alternative<TCliHelp>(command)) {
        std::cout << kCliUsage;
        return kExitFinished;
    }
    if (std::holds_alternative<TCliVersion>(command)) {
        std::cout << kCliVersion;
        return kExitFinished;
    }

    QCoreApplication application(argc, argv);
    return Run(std::get<TCliRun>(command));
}

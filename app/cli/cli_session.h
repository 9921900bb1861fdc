#pragma once

#include <optional>
#include <ostream>

#include "app/cli/command_line.h"
#include "app/cli/terminal_window.h"
#include "core/add_ratings.h"
#include "core/waypoints.h"
#include "service/ratings_job.h"

class THttpTransport;

// The exit statuses of tavorine-cli: 0 when the run finished with the file rewritten or with
// no ratings found and showed no warning on the way; 1 when it showed any warning (a failed
// batch included), or was cancelled; 2 for a wrong command line. A script can thus tell an
// outage from a file without rated caches.
inline constexpr int kExitFinished = 0;
inline constexpr int kExitStopped = 1;
inline constexpr int kExitWrongCommandLine = 2;

int ExitStatus(TAddRatingsOutcome outcome, int warnings);

// Answers the command lines that start no run (help, version, a mistake) on `out` and `err`,
// and gives the exit status; nothing for a run.
std::optional<int> AnswerWithoutRun(const TCliCommand& command, std::ostream& out, std::ostream& err);

// One run of tavorine-cli, whatever the platform: the terminal as the window, the ratings job,
// and the platform's transport and time-out timer handed in. The platform's main forwards
// Ctrl-C to Cancel and the timer's time-out to TimeOut.
class TCliSession {
public:
    // `eventLoopTurn` turns the platform's event loop while a run waits for another run.
    TCliSession(const TCliRun& command, THttpTransport& transport, TTimeoutTimer& timer, TAddRatingsSettings settings,
        std::ostream& out, std::ostream& err, TEventLoopTurn eventLoopTurn = {});

    // Runs the job on the command's file and gives the exit status.
    int Run();
    void Cancel() { job_.Cancel(); }
    void TimeOut() { job_.TimeOut(); }

private:
    const TCliRun command_;
    TWaypoints waypoints_;
    TTerminalWindow window_;
    TRatingsJob job_;
};

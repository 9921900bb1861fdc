#pragma once

#include <optional>
#include <ostream>
#include <vector>

#include "app/cli/command_line.h"
#include "app/cli/file_reports.h"
#include "app/cli/terminal_window.h"
#include "core/add_ratings.h"
#include "core/rated/device_files.h"
#include "core/rated/several_files.h"
#include "core/waypoints.h"
#include "service/ratings_job.h"

class THttpTransport;

// The exit statuses of tavorine-cli, told apart so that a script that retries on failure never
// rates a file twice: 0 when the run finished without a warning, the file rewritten or no
// rating found; 1 when nothing was written (the file did not open, every batch failed, the
// rewrite failed, the run was cancelled, or the command line was wrong); 2 when the file was
// rewritten with the ratings that came, but some batches failed and their caches are unrated.
inline constexpr int kExitFinished = 0;
inline constexpr int kExitNothingWritten = 1;
inline constexpr int kExitRewrittenInPart = 2;

int ExitStatus(TAddRatingsOutcome outcome, int warnings);

// Answers the command lines that start no run (help, version, a mistake) on `out` and `err`,
// with the help in `language`, and gives the exit status; nothing for a run.
std::optional<int> AnswerWithoutRun(const TCliCommand& command, std::ostream& out, std::ostream& err,
    TDisplayLanguage language = TDisplayLanguage::English);

// One run of tavorine-cli, whatever the platform: the terminal as the window, the ratings job,
// and the platform's transport and time-out timer handed in. The platform's main forwards
// Ctrl-C to Cancel and the timer's time-out to TimeOut.
class TCliSession {
public:
    // `eventLoopTurn` turns the platform's event loop while a run waits for another run;
    // `outputKind` says whether `out` is a terminal, where the sending's progress is shown.
    TCliSession(const TCliRun& command, THttpTransport& transport, TTimeoutTimer& timer, TAddRatingsSettings settings,
        std::ostream& out, std::ostream& err, TEventLoopTurn eventLoopTurn = {},
        TOutputKind outputKind = TOutputKind::Stream);

    // Runs the job on the command's files and gives the exit status. One file named as itself
    // is the run it always was; folders and several files are one run that ends with a line
    // for each file.
    int Run();
    void Cancel() { job_.Cancel(); }
    void TimeOut() { job_.TimeOut(); }
    // The language of the messages, the system's for the user.
    void SetLanguage(TDisplayLanguage language) { window_.SetLanguage(language); }

private:
    const TCliRun command_;
    std::ostream& out_;
    const std::string temporaryFolder_;
    TWaypoints waypoints_;
    TTerminalWindow window_;
    TRatingsJob job_;
};

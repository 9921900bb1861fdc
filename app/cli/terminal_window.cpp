/*
 * Shows a run as plain lines: counters and status on one stream as they change, messages on the
 * other. On a terminal a progress line is also written over in place, and progressShown_ holds its
 * length while it stands. Whatever prints a lasting line clears it first, or the new text would
 * run on behind it. The latest counts of the sending are kept for PrintCounters at the end.
 */
#include "app/cli/terminal_window.h"

#include <utility>

#include "app/common/message_text.h"

TTerminalWindow::TTerminalWindow(std::ostream& out, std::ostream& err, TTimeoutTimer& timeouttimer,
    TPlacement placement, TEventLoopTurn eventLoopTurn, TOutputKind outputKind)
    : out_(out),
      err_(err),
      timeouttimer_(timeouttimer),
      placement_(placement),
      eventLoopTurn_(std::move(eventLoopTurn)),
      outputKind_(outputKind)
{
}

std::string ProgressLine(const TSendingProgress& progress)
{
    // The batch under way is one past those sent: 0 sent of 5 reads "batch 1 of 5", and 5 sent
    // stays at 5.
    const int batch = progress.sent < progress.batches ? progress.sent + 1 : progress.batches;
    return "Sending batch " + std::to_string(batch) + " of " + std::to_string(progress.batches) + ", "
        + std::to_string(progress.rated) + " caches rated so far";
}

void TTerminalWindow::ShowSendingProgress(const TSendingProgress& progress)
{
    if (!progress.Sending() || progress.sent >= progress.batches) {
        ClearProgressLine();
        // The run's last counts stay for the closing lines.
        if (progress.Sending())
            progress_ = progress;
        return;
    }
    // Kept before the terminal check, because PrintCounters needs the failed count for a stream
    // too.
    progress_ = progress;
    if (outputKind_ != TOutputKind::Terminal)
        return;
    // Written over in place: a carriage return, the new words, and blanks over what is left
    // of longer old ones; no control sequence, so that every console shows it alike.
    const std::string line = ProgressLine(progress);
    out_ << '\r' << line;
    // A new line of 40 characters over one of 42 gets 2 blanks; writing it again leaves the cursor
    // right behind its last character.
    if (line.size() < progressShown_)
        out_ << std::string(progressShown_ - line.size(), ' ') << '\r' << line;
    out_ << std::flush;
    // Bytes equal columns here, as ProgressLine gives only ASCII.
    progressShown_ = line.size();
}

void TTerminalWindow::ClearProgressLine()
{
    if (progressShown_ == 0)
        return;
    out_ << '\r' << std::string(progressShown_, ' ') << '\r' << std::flush;
    progressShown_ = 0;
}

void TTerminalWindow::WaitAWhile(std::chrono::milliseconds pause)
{
    // Calling an empty std::function would throw, so without one the base class does the waiting.
    if (eventLoopTurn_)
        eventLoopTurn_(pause);
    else
        TAddRatingsWindow::WaitAWhile(pause);
}

void TTerminalWindow::SetWaypointsText(const std::string& text)
{
    Show("Total waypoints: ", waypoints_, text);
}

void TTerminalWindow::SetRatingsText(const std::string& text)
{
    Show("Ratings found: ", ratings_, text);
}

void TTerminalWindow::SetPcentText(const std::string& text)
{
    Show("Percentage of caches with ratings: ", pcent_, text);
}

void TTerminalWindow::SetStatusText(TStatusId status)
{
    Show("Status: ", status_, StatusText(status, language_));
}

void TTerminalWindow::ResetInfo()
{
    SetWaypointsText("0");
    SetRatingsText("0");
    SetPcentText("0");
    Show("Status: ", status_, "");
}

void TTerminalWindow::StartTimeoutTimer()
{
    timeouttimer_.Start();
}

void TTerminalWindow::StopTimeoutTimer()
{
    timeouttimer_.Stop();
}

void TTerminalWindow::Report(const TMessage& message)
{
    ShowInWords(*this, message, language_);
}

void TTerminalWindow::ShowMessage(const std::string& text, TMessageIcon icon)
{
    if (icon == TMessageIcon::Warning)
        ++warnings_;
    // Both streams may end on the same screen, so the progress line is wiped and flushed before
    // the message comes.
    ClearProgressLine();
    err_ << "Tavorine: " << text << std::endl;
}

// Flushed at once, so that whoever watches the output sees the run as it goes.
void TTerminalWindow::Show(const char* caption, std::string& shown, const std::string& text)
{
    // The string behind each caption remembers what was printed last: SetRatingsText("3") twice in
    // a row prints one line.
    if (text == shown)
        return;
    shown = text;
    ClearProgressLine();
    out_ << caption << text << std::endl;
}

void TTerminalWindow::PrintCounters()
{
    ClearProgressLine();
    // Show would skip values already printed, so these go out directly.
    out_ << "Total waypoints: " << waypoints_ << "\n"
         << "Ratings found: " << ratings_ << "\n"
         << "Percentage of caches with ratings: " << pcent_ << std::endl;
    if (progress_.failed > 0)
        out_ << "Failed batches: " << progress_.failed << " of " << progress_.batches << std::endl;
}

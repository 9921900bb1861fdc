/*
 * Shows a ratings run as lines of text. The setters go through Show, which remembers each text and
 * prints it only when it differs, while PrintCounters repeats the remembered counters
 * unconditionally. Messages go to the error stream, and the warnings among them are counted for
 * the exit status.
 */
#include "app/cli/terminal_window.h"

#include <utility>

TTerminalWindow::TTerminalWindow(std::ostream& out, std::ostream& err, TTimeoutTimer& timeouttimer,
    TPlacement placement, TEventLoopTurn eventLoopTurn)
    : out_(out), err_(err), timeouttimer_(timeouttimer), placement_(placement), eventLoopTurn_(std::move(eventLoopTurn))
{
}

// Without an event loop to turn, the base class does the waiting.
void TTerminalWindow::WaitAWhile(std::chrono::milliseconds pause)
{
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

void TTerminalWindow::SetStatusText(const std::string& text)
{
    Show("Status: ", status_, text);
}

// Prints only what differs from the reset state: nothing in a new window, but "Total waypoints: 0"
// after a run that had counted 12.
void TTerminalWindow::ResetInfo()
{
    SetWaypointsText("0");
    SetRatingsText("0");
    SetPcentText("0");
    SetStatusText("");
}

void TTerminalWindow::StartTimeoutTimer()
{
    timeouttimer_.Start();
}

void TTerminalWindow::StopTimeoutTimer()
{
    timeouttimer_.Stop();
}

void TTerminalWindow::ShowMessage(const std::string& text, TMessageIcon icon)
{
    // Other icons are printed but not counted, so they leave the exit status alone.
    if (icon == TMessageIcon::Warning)
        ++warnings_;
    err_ << "Tavorine: " << text << std::endl;
}

// Flushed at once, so that whoever watches the output sees the run as it goes.
void TTerminalWindow::Show(const char* caption, std::string& shown, const std::string& text)
{
    if (text == shown)
        return;
    shown = text;
    out_ << caption << text << std::endl;
}

void TTerminalWindow::PrintCounters()
{
    out_ << "Total waypoints: " << waypoints_ << "\n"
         << "Ratings found: " << ratings_ << "\n"
         << "Percentage of caches with ratings: " << pcent_ << std::endl;
}

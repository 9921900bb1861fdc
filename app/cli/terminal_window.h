#pragma once

#include <chrono>
#include <functional>
#include <ostream>
#include <string>

#include "core/add_ratings.h"
#include "core/messenger.h"

// The time-out timer of the platform the terminal runs on.
class TTimeoutTimer {
public:
    virtual ~TTimeoutTimer() = default;
    // Counts the whole interval from now, also when it was already running.
    virtual void Start() = 0;
    virtual void Stop() = 0;
};

// Turns the platform's event loop for a while, so that Ctrl-C is heard during a wait.
using TEventLoopTurn = std::function<void(std::chrono::milliseconds pause)>;

// The window operations of an Add Ratings run, in a terminal: each counter and status text
// is printed when it changes, under the caption the window shows beside it, and each message
// goes to the error stream as "Tavorine: <text>". The commands have no buttons here; the
// placement is fixed by the command line.
class TTerminalWindow : public TAddRatingsWindow {
public:
    TTerminalWindow(std::ostream& out, std::ostream& err, TTimeoutTimer& timeouttimer, TPlacement placement,
        TEventLoopTurn eventLoopTurn = {});

    void SetWaypointsText(const std::string& text) override;
    void SetRatingsText(const std::string& text) override;
    void SetPcentText(const std::string& text) override;
    void SetStatusText(const std::string& text) override;
    void ResetInfo() override;
    void EnableAddRatings(bool) override { }
    void EnableCancel(bool) override { }
    void StartTimeoutTimer() override;
    void StopTimeoutTimer() override;
    std::optional<TPlacement> ChosenPlacement() const override { return placement_; }
    // Turns the event loop for `pause`, or sleeps without one.
    void WaitAWhile(std::chrono::milliseconds pause) override;
    // Each message goes to the error stream as "Tavorine: <text>".
    void ShowMessage(const std::string& text, TMessageIcon icon) override;

    // Prints the three counters as they stand, whatever their values: the last lines of a run.
    void PrintCounters();

    // How many warnings were printed so far.
    int WarningCount() const { return warnings_; }

private:
    void Show(const char* caption, std::string& shown, const std::string& text);

    std::ostream& out_;
    std::ostream& err_;
    TTimeoutTimer& timeouttimer_;
    const TPlacement placement_;
    const TEventLoopTurn eventLoopTurn_;
    // What the window would show now; it starts as after a reset.
    std::string waypoints_ = "0";
    std::string ratings_ = "0";
    std::string pcent_ = "0";
    std::string status_;
    int warnings_ = 0;
};

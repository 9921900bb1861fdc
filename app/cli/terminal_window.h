#pragma once

#include <chrono>
#include <functional>
#include <ostream>
#include <string>

#include "app/common/display_language.h"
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

// Whether the output stream is a terminal that a person watches, where a line may be written
// over, or a pipe or a file that a script reads.
enum class TOutputKind { Terminal, Stream };

// The window operations of an Add Ratings run, in a terminal: each counter and status text
// is printed when it changes, under the caption the window shows beside it, and each message
// goes to the error stream as "Tavorine: <text>". On a terminal one more line, written over as
// the batches come back, shows how far the sending has come; it is gone before anything else
// is printed, so that what stays on the screen is what a script reads. The commands have no
// buttons here; the placement is fixed by the command line.
class TTerminalWindow : public TAddRatingsWindow {
public:
    TTerminalWindow(std::ostream& out, std::ostream& err, TTimeoutTimer& timeouttimer, TPlacement placement,
        TEventLoopTurn eventLoopTurn = {}, TOutputKind outputKind = TOutputKind::Stream);

    // The language of the messages' words.
    void SetLanguage(TDisplayLanguage language) { language_ = language; }

    void SetWaypointsText(const std::string& text) override;
    void SetRatingsText(const std::string& text) override;
    void SetPcentText(const std::string& text) override;
    void SetStatusText(TStatusId status) override;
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
    void Report(const TMessage& message) override;
    // On a terminal, the progress line; elsewhere only kept for the closing lines.
    void ShowSendingProgress(const TSendingProgress& progress) override;

    // Prints the three counters as they stand, whatever their values, and how many batches
    // failed when any did: the last lines of a run.
    void PrintCounters();

    // How many warnings were printed so far.
    int WarningCount() const { return warnings_; }

private:
    void Show(const char* caption, std::string& shown, const std::string& text);
    // Blanks the progress line, if one is on the screen, and goes back to its start.
    void ClearProgressLine();

    std::ostream& out_;
    std::ostream& err_;
    TDisplayLanguage language_ = TDisplayLanguage::English;
    TTimeoutTimer& timeouttimer_;
    const TPlacement placement_;
    const TEventLoopTurn eventLoopTurn_;
    // What the window would show now; it starts as after a reset.
    std::string waypoints_ = "0";
    std::string ratings_ = "0";
    std::string pcent_ = "0";
    std::string status_;
    int warnings_ = 0;
    const TOutputKind outputKind_;
    TSendingProgress progress_;
    // How many characters of the progress line stand on the screen now.
    std::size_t progressShown_ = 0;
};

// The progress line's words: "Sending batch 3 of 40, 500 caches rated so far".
std::string ProgressLine(const TSendingProgress& progress);

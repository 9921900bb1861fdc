#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "core/messages.h"
#include "core/messenger.h"
#include "core/placement.h"
#include "core/sending_progress.h"

class THttpCli;
class TRatedFile;
class TWaypoints;

// The operations of the main window that one Add Ratings run uses, and nothing more, so that
// the same run can be driven by the window, by the headless front end, and by tests. Its
// messages (ShowMessage) are the window's modal boxes.
class TAddRatingsWindow : public TMessenger {
public:
    virtual ~TAddRatingsWindow() = default;

    // The Information fields.
    virtual void SetWaypointsText(const std::string& text) = 0;
    virtual void SetRatingsText(const std::string& text) = 0;
    virtual void SetPcentText(const std::string& text) = 0;
    // The status by name; the front end puts it into words.
    virtual void SetStatusText(TStatusId status) = 0;
    // "0", "0", "0" and an empty status.
    virtual void ResetInfo() = 0;

    // The Add Ratings button and the Tools menu command, always together.
    virtual void EnableAddRatings(bool enabled) = 0;
    virtual void EnableCancel(bool enabled) = 0;

    // Starting counts the whole interval from now, also when the timer was already running.
    virtual void StartTimeoutTimer() = 0;
    virtual void StopTimeoutTimer() = 0;

    // The placement whose option is chosen; none when no option is.
    virtual std::optional<TPlacement> ChosenPlacement() const = 0;

    // Lets `pause` pass while the run waits for another run, the window's events running
    // meanwhile, so that it repaints and Cancel is heard. A window without events sleeps.
    virtual void WaitAWhile(std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); }

    // How far the sending has come, beside the status text, for a front end that has somewhere
    // to show it (a terminal's line, a taskbar button, a launcher); the others show nothing.
    virtual void ShowSendingProgress(const TSendingProgress&) { }
};

// How a run ended, for a front end that has to tell (the window ignores it).
enum class TAddRatingsOutcome {
    NotStarted,    // the file did not open, or it held no waypoint
    Cancelled,     // Cancel or the time-out stopped the sending
    NoRatings,     // finished, no waypoint got a rating, the file left alone
    Rewritten,     // finished, the file now carries the ratings
    RewriteFailed, // finished, but the rewrite failed and said why; the file kept its old content
};

// What a run needs of the world besides its window, handed in by the front end.
struct TAddRatingsSettings {
    // The rating service's address.
    std::string serviceAddress;
    // The system's temporary folder, where this user's private folder holds the copy that
    // replaces the GPX file.
    std::string temporaryFolder;
};

// One Add Ratings run from a GPX file path to a rewritten file, with the cancel flag through
// which Cancel and the time-out stop it. The sending turns the event loop, so Cancel, TimeOut
// and the window's other handlers run nested inside AddRatings.
class TAddRatings {
public:
    TAddRatings(TWaypoints& waypoints, TAddRatingsWindow& window, THttpCli& http, TAddRatingsSettings settings);
    TAddRatings(const TAddRatings&) = delete;
    TAddRatings& operator=(const TAddRatings&) = delete;

    // Takes its own copy of the path: whatever happens to the path box while it sends, the
    // scan and the rewrite work on the file the run was started for, of whichever kind it is
    // (rated_file.h).
    TAddRatingsOutcome AddRatings(std::string path);
    // The same run on a rated file that the front end opened and keeps, to ask it afterwards
    // what became of each of its files (rated/several_files.h).
    TAddRatingsOutcome AddRatings(TRatedFile& file);

    // The Cancel button: the request in flight ends at once, and no further batch is sent.
    void Cancel();
    // The time-out timer fired: the same as Cancel, and the user is told.
    void TimeOut();

    // True while Cancel acts on the run: from the moment the names start going out until the
    // exchange has returned, and while the rewrite waits for another run's copy. The window
    // turns its events then, and a second run must not start.
    bool IsSending() const { return sending_; }
    // Non-zero once Cancel or the time-out has stopped a run; the next run clears it.
    unsigned char CancelFlag() const { return cancel_; }

private:
    TAddRatingsOutcome FinishRun(TRatedFile& file, int total);

    TWaypoints& waypoints_;
    TAddRatingsWindow& window_;
    THttpCli& http_;
    const TAddRatingsSettings settings_;
    unsigned char cancel_ = 0;
    bool sending_ = false;
};

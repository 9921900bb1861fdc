#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/add_ratings.h"
#include "tests/support/recording_messenger.h"

// Everything a run asked of its window, and of whatever else the test lets write here (a scripted
// client), in one order.
using TLog = std::vector<std::string>;

// The window of a run, as far as a run sees one: it keeps what it was last told and writes each
// call to the log; the options are the test's to set, messages are recorded instead of shown.
class TRecordingWindow : public TAddRatingsWindow {
public:
    explicit TRecordingWindow(TLog& log) : log_(log) { }

    void SetWaypointsText(const std::string& text) override { Set(waypoints, "waypoints", text); }
    void SetRatingsText(const std::string& text) override { Set(ratings, "ratings", text); }
    void SetPcentText(const std::string& text) override { Set(pcent, "pcent", text); }
    // Recorded in the words the front ends show.
    void SetStatusText(TStatusId id) override
    {
        const std::string text = StatusText(id);
        Set(status, "status", text);
        statuses.push_back(text);
    }
    void ResetInfo() override
    {
        log_.push_back("ResetInfo");
        waypoints = ratings = pcent = "0";
        status.clear();
        statuses.push_back("");
    }
    void EnableAddRatings(bool enabled) override { Enable(addEnabled, "add", enabled); }
    void EnableCancel(bool enabled) override { Enable(cancelEnabled, "cancel", enabled); }
    void StartTimeoutTimer() override { Enable(timerRunning, "timer", true); }
    void StopTimeoutTimer() override { Enable(timerRunning, "timer", false); }
    std::optional<TPlacement> ChosenPlacement() const override
    {
        return optionBeginning ? TPlacement::beginning : TPlacement::end;
    }
    void ShowMessage(const std::string& text, TMessageIcon icon) override
    {
        timerRunningAtMessages.push_back(timerRunning);
        if (onMessage)
            onMessage(text);
        messenger.ShowMessage(text, icon);
    }
    void Report(const TMessage& message) override { ShowInWords(*this, message); }
    void ShowSendingProgress(const TSendingProgress& progress) override { progressShown.push_back(progress); }
    // Lets no time pass: `duringWait` stands for the events that the window runs meanwhile.
    void WaitAWhile(std::chrono::milliseconds) override
    {
        ++waits;
        log_.push_back("wait");
        if (duringWait)
            duringWait();
    }

    std::string waypoints = "(untouched)";
    std::string ratings = "(untouched)";
    std::string pcent = "(untouched)";
    std::string status = "(untouched)";
    std::vector<std::string> statuses;
    bool addEnabled = true;
    bool cancelEnabled = false;
    bool timerRunning = false;
    bool optionBeginning = false;
    TRecordingMessenger messenger;
    // Whether the time-out was counting while each message was shown.
    std::vector<bool> timerRunningAtMessages;
    // Runs as each message is shown, while the box would be open.
    std::function<void(const std::string& text)> onMessage;
    // The turns of the waits for another run, and what happens during each.
    int waits = 0;
    std::function<void()> duringWait;
    // Each report of how far the sending had come.
    std::vector<TSendingProgress> progressShown;

private:
    void Set(std::string& field, const char* name, const std::string& text)
    {
        field = text;
        log_.push_back(std::string(name) + "=" + text);
    }
    void Enable(bool& field, const char* name, bool on)
    {
        field = on;
        log_.push_back(std::string(name) + (on ? " on" : " off"));
    }

    TLog& log_;
};

#pragma once

#include <ostream>
#include <string>

#include "core/add_ratings.h"
#include "core/messenger.h"

class QTimer;

// The window operations of an Add Ratings run, in a terminal: each counter and status text
// is printed when it changes, under the caption the window shows beside it, and each message
// goes to the error stream as "Tavorine: <text>". The commands have no buttons here; the
// placement is fixed by the command line.
class TTerminalWindow : public TAddRatingsWindow, private TMessenger {
public:
    TTerminalWindow(std::ostream& out, std::ostream& err, THttpCli& http, QTimer& timeouttimer, bool ratingAtBeginning);

    void SetWaypointsText(const std::string& text) override;
    void SetRatingsText(const std::string& text) override;
    void SetPcentText(const std::string& text) override;
    void SetStatusText(const std::string& text) override;
    void ResetInfo() override;
    void EnableAddRatings(bool) override {}
    void EnableCancel(bool) override {}
    void StartTimeoutTimer() override;
    void StopTimeoutTimer() override;
    bool IsOptionBeginningChecked() const override { return ratingAtBeginning_; }
    bool IsOptionEndChecked() const override { return !ratingAtBeginning_; }
    THttpCli& Http() override { return http_; }
    TMessenger& Messenger() override { return *this; }

    // How many warnings were printed so far.
    int WarningCount() const { return warnings_; }

private:
    void ShowMessage(const std::string& text, TMessageIcon icon) override;
    void Show(const char* caption, std::string& shown, const std::string& text);

    std::ostream& out_;
    std::ostream& err_;
    THttpCli& http_;
    QTimer& timeouttimer_;
    const bool ratingAtBeginning_;
    // What the window would show now; it starts as after a reset.
    std::string waypoints_ = "0";
    std::string ratings_ = "0";
    std::string pcent_ = "0";
    std::string status_;
    int warnings_ = 0;
};

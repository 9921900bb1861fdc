#include "core/add_ratings.h"

#include <memory>
#include <utility>

#include "core/exchange.h"
#include "core/platform/file_layer.h"
#include "core/http_cli.h"
#include "core/messages.h"
#include "core/messenger.h"
#include "core/percentage.h"
#include "core/rated/several_files.h"
#include "core/rated_file.h"
#include "core/waypoints.h"

namespace {

// Runs the time-out only while a request is in flight, from its start to its end, so that it
// measures one request and not the whole sending: a large file whose requests all answer in
// time is never cut off, a service that stops answering still is, and a failure message left
// open between two requests stops nothing.
class TPerRequestTimeout final : public TForwardingHttpCli {
public:
    TPerRequestTimeout(THttpCli& client, TAddRatingsWindow& window) : TForwardingHttpCli(client), window_(window) { }

    bool Post(const std::string& url, const std::string& body) override
    {
        window_.StopTimeoutTimer();
        window_.StartTimeoutTimer();
        const bool posted = TForwardingHttpCli::Post(url, body);
        window_.StopTimeoutTimer();
        return posted;
    }

private:
    TAddRatingsWindow& window_;
};

// Puts the window back to idle however the sending ends, an escaping error included, so
// that the Add Ratings commands never stay disabled.
class TSendingPhase {
public:
    TSendingPhase(TAddRatingsWindow& window, bool& sending) : window_(window), sending_(sending)
    {
        window_.EnableAddRatings(false);
    }
    ~TSendingPhase()
    {
        window_.ShowSendingProgress(TSendingProgress{});
        window_.StopTimeoutTimer();
        window_.EnableAddRatings(true);
        window_.EnableCancel(false);
        sending_ = false;
    }
    TSendingPhase(const TSendingPhase&) = delete;
    TSendingPhase& operator=(const TSendingPhase&) = delete;

private:
    TAddRatingsWindow& window_;
    bool& sending_;
};

// The turns that a long load or rewrite takes, and a wait for another run during the rewrite: the
// window runs its events, and Cancel, enabled for them as while sending, ends the work. The Add
// Ratings commands stay disabled meanwhile, since a second run would clear the list that the
// work reads.
class TRewriteWait {
public:
    TRewriteWait(TAddRatingsWindow& window, const unsigned char& cancel, bool& sending)
        : window_(window), cancel_(cancel), sending_(sending)
    {
    }
    ~TRewriteWait()
    {
        if (!waited_)
            return;
        window_.EnableAddRatings(true);
        window_.EnableCancel(false);
        sending_ = false;
    }
    TRewriteWait(const TRewriteWait&) = delete;
    TRewriteWait& operator=(const TRewriteWait&) = delete;

    bool Turn(std::chrono::milliseconds pause)
    {
        if (!waited_) {
            waited_ = true;
            window_.EnableAddRatings(false);
            window_.EnableCancel(true);
            sending_ = true;
        }
        window_.WaitAWhile(pause);
        return cancel_ == 0;
    }

private:
    TAddRatingsWindow& window_;
    const unsigned char& cancel_;
    bool& sending_;
    bool waited_ = false;
};

} // namespace

TAddRatings::TAddRatings(TWaypoints& waypoints, TAddRatingsWindow& window, THttpCli& http, TAddRatingsSettings settings)
    : waypoints_(waypoints), window_(window), http_(http), settings_(std::move(settings))
{
}

TAddRatingsOutcome TAddRatings::AddRatings(std::string path)
{
    // Opened once for the whole run: the file read is the file rewritten. A folder is the
    // files it holds.
    const std::unique_ptr<TRatedFile> file = OpenRatedFiles({path}, {settings_.temporaryFolder, {}}, window_);
    if (file == nullptr)
        return TAddRatingsOutcome::NotStarted;
    return AddRatings(*file);
}

TAddRatingsOutcome TAddRatings::AddRatings(TRatedFile& file)
{
    TMessenger& messenger = window_;
    window_.ResetInfo();
    cancel_ = 0;
    bool loaded = false;
    {
        TRewriteWait turns(window_, cancel_, sending_);
        loaded = file.LoadNames(
            waypoints_, messenger, [&turns](std::chrono::milliseconds pause) { return turns.Turn(pause); });
    }
    if (cancel_ != 0) {
        window_.SetStatusText(TStatusId::Cancelled);
        return TAddRatingsOutcome::Cancelled;
    }
    if (!loaded)
        return TAddRatingsOutcome::NotStarted;
    const int total = waypoints_.GetCount();
    window_.SetWaypointsText(std::to_string(total));
    if (total == 0) {
        messenger.Report(TMessage(TMessageId::NoWaypoints));
        return TAddRatingsOutcome::NotStarted;
    }

    window_.SetStatusText(TStatusId::SendingData);
    {
        // A second run must not start while this one sends: it would clear the list that
        // the exchange is walking.
        TSendingPhase sendingPhase(window_, sending_);
        cancel_ = 0;
        window_.EnableCancel(true);
        sending_ = true;
        TPerRequestTimeout client(http_, window_);
        TRatingsExchange exchange(client, settings_.serviceAddress, messenger,
            [this](const TSendingProgress& progress) { window_.ShowSendingProgress(progress); });
        waypoints_.FetchRatings(exchange, &cancel_);
    }
    // Nothing of the replies stays held while the closing messages are shown.
    http_.ForgetReplies();

    if (cancel_ != 0) {
        window_.SetStatusText(TStatusId::Cancelled);
        return TAddRatingsOutcome::Cancelled;
    }
    return FinishRun(file, total);
}

TAddRatingsOutcome TAddRatings::FinishRun(TRatedFile& file, int total)
{
    TMessenger& messenger = window_;
    window_.SetStatusText(TStatusId::CreatingFile);
    const int rated = waypoints_.GetRatedCount();
    window_.SetRatingsText(std::to_string(rated));
    window_.SetPcentText(FormatPercentage(rated, total));

    if (rated == 0) {
        window_.SetStatusText(TStatusId::Finished);
        messenger.Report(TMessage(TMessageId::NoRatings));
        return TAddRatingsOutcome::NoRatings;
    }

    // The placement is read only now, so a choice made while the names were out still counts.
    bool rewritten = false;
    if (const std::optional<TPlacement> placement = window_.ChosenPlacement()) {
        TRewriteWait wait(window_, cancel_, sending_);
        const TWaitTurn turn = [&wait](std::chrono::milliseconds pause) { return wait.Turn(pause); };
        rewritten = file.WriteRatings(waypoints_, *placement, messenger, turn);
    }
    // Cancelled while the rewrite waited for another run or went through the file: the file is as
    // it was, so the counts read as after a Cancel while sending, not as if the ratings were in.
    if (cancel_ != 0) {
        window_.SetRatingsText("0");
        window_.SetPcentText("0");
        window_.SetStatusText(TStatusId::Cancelled);
        return TAddRatingsOutcome::Cancelled;
    }
    window_.SetStatusText(TStatusId::Finished);
    // A failed rewrite has said why; claiming success after it would tell the user the
    // ratings are in a file that never got them.
    if (!rewritten)
        return TAddRatingsOutcome::RewriteFailed;
    messenger.Report(TMessage(TMessageId::GpxUpdated));
    return TAddRatingsOutcome::Rewritten;
}

void TAddRatings::Cancel()
{
    cancel_ = 1;
    http_.Abort();
}

void TAddRatings::TimeOut()
{
    // Stopped first, so that a message box left open past the interval brings no second one.
    window_.StopTimeoutTimer();
    cancel_ = 1;
    http_.Abort();
    // The time-out runs only while a request is in flight, so it always means that the service
    // did not answer that request in time.
    THttpFailure failure;
    failure.kind = THttpFailureKind::NoAnswer;
    failure.address = settings_.serviceAddress;
    window_.Report(TMessage(TMessageId::SiteNotReached, failure));
}

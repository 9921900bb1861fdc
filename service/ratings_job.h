#pragma once

#include <string>

#include "core/add_ratings.h"
#include "service/reply_file.h"

class THttpTransport;
class TWaypoints;

// How long one request may take before the run gives up on the service. Each front end sets
// its time-out timer to this.
inline constexpr int kRequestTimeoutMilliseconds = 30000;

// The ratings job as a front end uses it: the replies kept privately and the Add Ratings run
// over the program's waypoint list. A front end makes one with the list, its window (the
// window operations: texts, buttons, the time-out timer, message boxes), its transport, and the
// configuration it resolved (the service's address, the temporary folder); it then forwards its
// commands here: Add Ratings, Cancel, the timer's time-out, and the transport's document events.
class TRatingsJob {
public:
    // Binds the transport's document events to this job's reply file; a front end that has
    // handlers of its own for them binds those instead and forwards to BeginReply and EndReply.
    TRatingsJob(
        TWaypoints& waypoints, TAddRatingsWindow& window, THttpTransport& transport, TAddRatingsSettings settings);
    ~TRatingsJob();
    TRatingsJob(const TRatingsJob&) = delete;
    TRatingsJob& operator=(const TRatingsJob&) = delete;

    // One run on the GPX file at `path`. Its replies are kept until it ends.
    TAddRatingsOutcome AddRatings(const std::string& path);
    // One run on a rated file that the front end opened and keeps (rated/several_files.h).
    TAddRatingsOutcome AddRatings(TRatedFile& file);
    void Cancel() { run_.Cancel(); }
    void TimeOut() { run_.TimeOut(); }
    bool IsSending() const { return run_.IsSending(); }
    unsigned char CancelFlag() const { return run_.CancelFlag(); }

    // The transport's document events: a reply body begins (false drops the connection) and
    // ends.
    bool BeginReply() { return replyFile_.BeginReply(); }
    void EndReply() { replyFile_.EndReply(); }

private:
    THttpTransport& transport_;
    TReplyFile replyFile_;
    TAddRatings run_;
};

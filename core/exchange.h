#pragma once

#include <functional>
#include <string>

#include "core/sending_progress.h"

class THttpCli;
class TMessenger;
class TWaypoints;

// The exchange with the rating service for one run: the list's names go out in batches of
// kBatchSize, one POST each to the service's address, and the first line of each reply brings
// ratings back into the list. It knows the client only through THttpCli, so any transport (and
// a scripted fake in the tests) can stand behind it.
class TRatingsExchange {
public:
    static constexpr int kBatchSize = 250;

    using TProgressSink = std::function<void(const TSendingProgress& progress)>;

    // `serviceAddress` is the rating service's address, as the front end resolved it;
    // `onProgress`, when given, hears how far the sending has come.
    TRatingsExchange(THttpCli& http, std::string serviceAddress, TMessenger& messenger, TProgressSink onProgress = {});
    TRatingsExchange(const TRatingsExchange&) = delete;
    TRatingsExchange& operator=(const TRatingsExchange&) = delete;

    // Sends every name of `list` in batches built in `postdata`, and stops before the next
    // batch once `cancel` is non-zero. The first failed batch of the run shows the failure
    // message with its cause, however many new locations its request followed; later failed
    // batches add nothing to it, since the user has been told and each more box would only
    // stand between them and Cancel. The sending goes on after a failure. An empty list sends
    // nothing and leaves `postdata` as it is.
    void FetchRatings(TWaypoints& list, std::string& postdata, const unsigned char* cancel);

    // Posts the batch of `count` names that `postdata` holds and applies its reply to `list`.
    void PostBatch(TWaypoints& list, const std::string& postdata, int count, const unsigned char* cancel);

    // The sending so far: what the progress sink was last told.
    const TSendingProgress& Progress() const { return progress_; }

private:
    // Posts the batch and tells the progress sink once its request is over.
    void SendBatch(TWaypoints& list, const std::string& postdata, int count, const unsigned char* cancel);
    void TellProgress(const TWaypoints& list);

    THttpCli& http_;
    const std::string serviceAddress_;
    TMessenger& messenger_;
    const TProgressSink onProgress_;
    TSendingProgress progress_;
};

// The ratings exchange: the list's names go to the rating service in batches, and the first
// line of each reply brings ratings back into the list.
#include "core/exchange.h"

#include <utility>

#include "core/http_cli.h"
#include "core/messages.h"
#include "core/messenger.h"
#include "core/reply_line.h"
#include "core/waypoints.h"

namespace {

constexpr const char* kPostPrefix = "waypoints=";

int BatchesFor(int names)
{
    return (names + TRatingsExchange::kBatchSize - 1) / TRatingsExchange::kBatchSize;
}

} // namespace

TRatingsExchange::TRatingsExchange(
    THttpCli& http, std::string serviceAddress, TMessenger& messenger, TProgressSink onProgress)
    : http_(http), serviceAddress_(std::move(serviceAddress)), messenger_(messenger), onProgress_(std::move(onProgress))
{
}

void TRatingsExchange::FetchRatings(TWaypoints& list, std::string& postdata, const unsigned char* cancel)
{
    const int names = list.GetCount();
    if (names == 0)
        return;
    progress_ = TSendingProgress{0, BatchesFor(names), 0, 0};
    TellProgress(list);
    postdata.clear();
    int inBatch = 0;
    for (const TWaypoint* node = list.head(); node != nullptr;) {
        if (inBatch == 0)
            postdata = kPostPrefix;
        postdata += ':';
        postdata += node->name;
        if (++inBatch == kBatchSize) {
            SendBatch(list, postdata, inBatch, cancel);
            inBatch = 0;
        }
        node = node->next;
        // The flag only changes while a request or a message box runs; looking after every
        // name is what lets a cancel stop the run before its next batch.
        if (*cancel != 0)
            return;
    }
    SendBatch(list, postdata, inBatch, cancel);
}

void TRatingsExchange::SendBatch(TWaypoints& list, const std::string& postdata, int count, const unsigned char* cancel)
{
    if (count == 0)
        return;
    PostBatch(list, postdata, count, cancel);
    ++progress_.sent;
    TellProgress(list);
}

void TRatingsExchange::TellProgress(const TWaypoints& list)
{
    if (!onProgress_)
        return;
    // Counting the rated waypoints walks the list; nobody listening, nobody pays for it.
    progress_.rated = list.GetRatedCount();
    onProgress_(progress_);
}

void TRatingsExchange::PostBatch(TWaypoints& list, const std::string& postdata, int count, const unsigned char* cancel)
{
    if (count == 0)
        return;
    // A reply that could not be kept whole fails its Post too: its ratings would be cut short.
    if (!http_.Post(serviceAddress_, postdata)) {
        // A cancelled run is reported by the workflow; a failed batch only ends itself.
        if (*cancel != 0)
            return;
        // Only the run's first failure is shown: the service that failed one batch most
        // likely fails the next ones too, and a box for each would keep Cancel out of reach.
        if (++progress_.failed == 1) {
            THttpFailure failure = http_.LastFailure();
            if (failure.address.empty())
                failure.address = serviceAddress_;
            messenger_.Report(TMessage(TMessageId::RatingsNotFetched, failure));
        }
        http_.DocEnd();
        return;
    }
    if (*cancel != 0)
        return;
    // A reply that brought no body leaves this run's earlier reply of the same name in place,
    // and that one is read again; a reply that cannot be read gives no ratings, like a missing
    // one. The entries are taken as the reply is read, so a first line of any length costs no
    // more memory than one entry does.
    TReplyEntryReader reader(TWaypoints::kTextLength,
        [&list](std::string_view code, std::string_view rating) { list.SetRating(code, rating); });
    const bool read = http_.ReadReply([&reader](std::string_view piece) {
        const std::string_view line = FirstReplyLine(piece);
        reader.Feed(line);
        return line.size() == piece.size();
    });
    if (read)
        reader.Finish();
}

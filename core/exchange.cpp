// The ratings exchange: the list's names go to the rating service in batches, and the first
// line of each reply brings ratings back into the list.
#include "core/waypoints.h"

#include "core/http_cli.h"
#include "core/messenger.h"
#include "core/reply_line.h"
#include "core/service_address.h"

namespace {

constexpr int kBatchSize = 250;
constexpr const char* kPostPrefix = "waypoints=";
constexpr const char* kFailedMessage = "Failed to get ratings data from the web site. Please try again.";

} // namespace

void TWaypoints::FetchRatings(THttpCli& http, const unsigned char* cancel, TMessenger& messenger)
{
    if (GetCount() == 0)
        return;
    postdata_.clear();
    int inBatch = 0;
    for (const TWaypoint* node = head_; node != nullptr;) {
        if (inBatch == 0)
            postdata_ = kPostPrefix;
        postdata_ += ':';
        postdata_ += node->name;
        if (++inBatch == kBatchSize) {
            PostBatch(inBatch, http, cancel, messenger);
            inBatch = 0;
        }
        node = node->next;
        // The flag only changes while a request or a message box runs; looking after every
        // name is what lets a cancel stop the run before its next batch.
        if (*cancel != 0)
            return;
    }
    PostBatch(inBatch, http, cancel, messenger);
}

void TWaypoints::PostBatch(int count, THttpCli& http, const unsigned char* cancel, TMessenger& messenger)
{
    if (count == 0)
        return;
    // A reply that could not be kept whole fails its Post too: its ratings would be cut short.
    if (!http.Post(ServiceAddress(), postdata_)) {
        // A cancelled run is reported by the workflow; a failed batch only ends itself.
        if (*cancel != 0)
            return;
        messenger.ShowMessage(kFailedMessage, TMessageIcon::Warning);
        http.DocEnd();
        return;
    }
    if (*cancel != 0)
        return;
    // A reply that brought no body leaves this run's earlier reply of the same name in place,
    // and that one is read again; a reply that cannot be read gives no ratings, like a missing
    // one. The entries are taken as the reply is read, so a first line of any length costs no
    // more memory than one entry does.
    TReplyEntryReader reader(kTextLength,
                             [this](std::string_view code, std::string_view rating) { SetRating(code, rating); });
    const bool read = http.ReadReply([&reader](std::string_view piece) {
        const std::string_view line = FirstReplyLine(piece);
        reader.Feed(line);
        return line.size() == piece.size();
    });
    if (read)
        reader.Finish();
}

#pragma once

#include <string>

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

    // `serviceAddress` is the rating service's address, as the front end resolved it.
    TRatingsExchange(THttpCli& http, std::string serviceAddress, TMessenger& messenger);
    TRatingsExchange(const TRatingsExchange&) = delete;
    TRatingsExchange& operator=(const TRatingsExchange&) = delete;

    // Sends every name of `list` in batches built in `postdata`, and stops before the next
    // batch once `cancel` is non-zero. Each failed batch shows the failure message once, however
    // many new locations its request followed, and the sending goes on; an empty list sends
    // nothing and leaves `postdata` as it is.
    void FetchRatings(TWaypoints& list, std::string& postdata, const unsigned char* cancel);

    // Posts the batch of `count` names that `postdata` holds and applies its reply to `list`.
    void PostBatch(TWaypoints& list, const std::string& postdata, int count, const unsigned char* cancel);

private:
    THttpCli& http_;
    const std::string serviceAddress_;
    TMessenger& messenger_;
};

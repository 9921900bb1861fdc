#pragma once

#include "core/http_failure.h"

// The messages that the ratings job hands to its messenger by name, with what they are about;
// the front ends hold the words (app/common/message_text.h), so that a window can say them in
// its user's language and nothing below the front ends composes a sentence.
enum class TMessageId {
    // A batch of names found no answer: the first failed batch of a run, said once per run.
    RatingsNotFetched,
    // The time-out ended a request that the service never answered, and the run with it.
    SiteNotReached,
};

struct TMessage {
    TMessageId id;
    // The service's address and why it failed.
    THttpFailure failure;
};

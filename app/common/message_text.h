#pragma once

#include <string>

#include "app/common/display_language.h"
#include "core/http_failure.h"
#include "core/messages.h"
#include "core/messenger.h"

// The words of the messages that the ratings job hands over by name (core/messages.h), and the
// icon each is shown with: the first line as the user has always read it, then what it is
// about and why on a second line, as the file messages have it. In `language` where the table
// has its words, in English otherwise.
std::string MessageText(const TMessage& message, TDisplayLanguage language = TDisplayLanguage::English);
TMessageIcon MessageIcon(TMessageId id);

// Why a request failed, in the user's words: "Connection refused", "HTTP 500 Internal Server
// Error", "No answer in 30 seconds".
std::string FailureText(const THttpFailure& failure, TDisplayLanguage language = TDisplayLanguage::English);

// The message's words on `messenger`, in the front end's language, as every front end's
// Report does it.
inline void ShowInWords(
    TMessenger& messenger, const TMessage& message, TDisplayLanguage language = TDisplayLanguage::English)
{
    messenger.ShowMessage(MessageText(message, language), MessageIcon(message.id));
}

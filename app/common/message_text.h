#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/common/display_language.h"
#include "core/http_failure.h"
#include "core/messages.h"
#include "core/messenger.h"
#include "core/platform/file_error.h"

// The words of the messages that the ratings job hands over by name (core/messages.h), and the
// icon each is shown with: the first line as the user has always read it, then what it is
// about and why on a second line, as the file messages have it. In `language` where the table
// has its words, in English otherwise.
std::string MessageText(const TMessage& message, TDisplayLanguage language = TDisplayLanguage::English);
TMessageIcon MessageIcon(TMessageId id);

// The words of the window's status field.
std::string StatusText(TStatusId status, TDisplayLanguage language = TDisplayLanguage::English);

// Why a request failed, in the user's words: "Connection refused", "HTTP 500 Internal Server
// Error", "No answer in 30 seconds".
std::string FailureText(const THttpFailure& failure, TDisplayLanguage language = TDisplayLanguage::English);

// Why the program refused a file itself, in the user's words: "Not a plain file".
std::string RefusalText(TFileRefusal refusal, TDisplayLanguage language = TDisplayLanguage::English);

// A zip member's name as a message can show it: the name comes from the archive, in UTF-8 or in
// some code page, and may hold anything. Well-formed UTF-8 stays; every other byte, and every
// control character, shows as "?"; a long name is cut.
std::string NameForMessage(std::string_view name);

// A bound in the largest unit that states it whole: "4 GB", "64 MB".
std::string SizeText(std::uint64_t bytes);

// The message's words on `messenger`, in the front end's language, as every front end's
// Report does it.
inline void ShowInWords(
    TMessenger& messenger, const TMessage& message, TDisplayLanguage language = TDisplayLanguage::English)
{
    messenger.ShowMessage(MessageText(message, language), MessageIcon(message.id));
}

#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// The front ends' own texts, beside the messages: tavorine-cli's lines and the windows' answer
// to a drop they cannot take.
enum class TOwnText {
    DropOfSeveralFolders, // "Drop one file, one folder, or files of one folder"
    FileRewritten,        // the last word of a file's line: "/media/GARMIN/.../pq.gpx: rewritten"
    FileWithoutRatings,
    FileWithNothingToRate,
    FileCancelled,
    FileFailed,       // "failed: %why"
    SendingProgress,  // "Sending batch %batch of %batches, %rated caches rated so far"
    FailedBatches,    // "Failed batches: %failed of %batches"
    WaypointsCaption, // "Total waypoints: ", and the other counters' captions
    RatingsCaption,
    PercentageCaption,
    StatusCaption,
    BothPlacements, // tavorine-cli's command line: "give %first or %second, not both"
    UnknownOption,  // "unknown option %option"
    NoPath,
};

// A value for a placeholder of a text: {"%batch", "3"}.
using TTextValues = std::initializer_list<std::pair<std::string_view, std::string>>;

// `text` in `language`, each placeholder in `values` put in.
std::string OwnText(TOwnText text, TDisplayLanguage language = TDisplayLanguage::English, TTextValues values = {});

// One row of the table, as it stands in each language.
struct TTableRow {
    std::string_view english;
    std::string_view german;
    std::string_view czech;
};

// Every row of the table, messages, statuses, refusals, causes and the front ends' own texts:
// for the check that none of them lacks a language.
std::vector<TTableRow> EveryTableRow();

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

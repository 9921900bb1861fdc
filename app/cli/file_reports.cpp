/*
 * Puts each file's outcome into one line of text and folds the outcomes of all files into a single
 * exit status. A failed file brings its reason, either as a message still to be put into the
 * user's language or as ready text.
 */
#include "app/cli/file_reports.h"

#include <algorithm>

#include "app/cli/cli_session.h"
#include "app/common/message_text.h"

std::string ReportLine(const TFileReport& report, TDisplayLanguage language)
{
    const std::string line = report.path + ": ";
    switch (report.outcome) {
    case TFileOutcome::Rewritten: return line + OwnText(TOwnText::FileRewritten, language);
    case TFileOutcome::NoRatings: return line + OwnText(TOwnText::FileWithoutRatings, language);
    case TFileOutcome::NothingToRate: return line + OwnText(TOwnText::FileWithNothingToRate, language);
    case TFileOutcome::Cancelled: return line + OwnText(TOwnText::FileCancelled, language);
    case TFileOutcome::Failed: break;
    }
    // One line per file: the message's lines follow each other as its first line and its file do.
    const std::string said = report.why.message ? MessageText(*report.why.message, language) : report.why.text;
    std::string why;
    // A line break turns into a colon and a blank, so the two lines "a" and "b" come out as "a:
    // b".
    for (const char c : said)
        why += c == '\n' ? std::string(": ") : std::string(1, c);
    return line + OwnText(TOwnText::FileFailed, language, {{"%why", why}});
}

int ExitStatusOfFiles(const std::vector<TFileReport>& reports, bool warned)
{
    const auto any = [&reports](TFileOutcome outcome) {
        return std::any_of(
            reports.begin(), reports.end(), [outcome](const TFileReport& report) { return report.outcome == outcome; });
    };
    const bool written = any(TFileOutcome::Rewritten);
    // An empty list counts as a failure and gives 1. One Rewritten and one Cancelled file give 2;
    // NoRatings alone gives 0, but 1 once a warning was given.
    const bool failed = warned || reports.empty() || any(TFileOutcome::Failed) || any(TFileOutcome::Cancelled);
    if (!failed)
        return kExitFinished;
    return written ? kExitRewrittenInPart : kExitNothingWritten;
}

#include "app/cli/file_reports.h"

#include <algorithm>

#include "app/cli/cli_session.h"
#include "app/common/message_text.h"

std::string ReportLine(const TFileReport& report)
{
    std::string line = report.path + ": ";
    switch (report.outcome) {
    case TFileOutcome::Rewritten: return line + "rewritten";
    case TFileOutcome::NoRatings: return line + "no ratings found";
    case TFileOutcome::NothingToRate: return line + "nothing to rate";
    case TFileOutcome::Cancelled: return line + "cancelled";
    case TFileOutcome::Failed: break;
    }
    // One line per file: the message's lines follow each other as its first line and its file do.
    const std::string said = report.why.message ? MessageText(*report.why.message) : report.why.text;
    std::string why;
    for (const char c : said)
        why += c == '\n' ? std::string(": ") : std::string(1, c);
    return line + "failed: " + why;
}

int ExitStatusOfFiles(const std::vector<TFileReport>& reports, bool warned)
{
    const auto any = [&reports](TFileOutcome outcome) {
        return std::any_of(
            reports.begin(), reports.end(), [outcome](const TFileReport& report) { return report.outcome == outcome; });
    };
    const bool written = any(TFileOutcome::Rewritten);
    const bool failed = warned || reports.empty() || any(TFileOutcome::Failed) || any(TFileOutcome::Cancelled);
    if (!failed)
        return kExitFinished;
    return written ? kExitRewrittenInPart : kExitNothingWritten;
}

#include "app/common/message_text.h"

#include <array>
#include <string_view>

#include "service/ratings_job.h"

namespace {

// One row per message, English first; another language is one more column here, chosen where
// the words are looked up.
struct TMessageRow {
    TMessageId id;
    TMessageIcon icon;
    const char* english;
};

constexpr std::array kMessages{
    TMessageRow{TMessageId::GpxNotOpened, TMessageIcon::Warning, "Unable to open GPX file"},
    TMessageRow{TMessageId::BufferNotAllocated, TMessageIcon::Warning, "Failed to allocate buffer"},
    TMessageRow{TMessageId::NoWaypoints, TMessageIcon::Warning, "No waypoints found in GPX file"},
    TMessageRow{TMessageId::NoRatings, TMessageIcon::Information, "No ratings found for the waypoints in the GPX file"},
    TMessageRow{TMessageId::GpxUpdated, TMessageIcon::Information, "GPX File updated with ratings"},
    TMessageRow{TMessageId::RatingsNotFetched, TMessageIcon::Warning,
        "Failed to get ratings data from the web site. Please try again."},
    TMessageRow{TMessageId::SiteNotReached, TMessageIcon::Warning, "Failed to connect to site."},
};

// One row per cause. "%host" stands for the host the failure is about, "%seconds" for the
// time-out, "%status" for the service's status and its reason phrase.
struct TFailureRow {
    THttpFailureKind kind;
    const char* english;
};

constexpr std::array kFailures{
    TFailureRow{THttpFailureKind::None, ""},
    TFailureRow{THttpFailureKind::NotHttpAddress, "Not an http address"},
    TFailureRow{THttpFailureKind::HostNotFound, "Host not found"},
    TFailureRow{THttpFailureKind::ConnectionRefused, "Connection refused"},
    TFailureRow{THttpFailureKind::ConnectionFailed, "No connection to the service"},
    TFailureRow{THttpFailureKind::NoAnswer, "No answer in %seconds seconds"},
    TFailureRow{THttpFailureKind::HttpStatus, "HTTP %status"},
    TFailureRow{THttpFailureKind::BrokenReply, "The answer was not one the program understands"},
    TFailureRow{THttpFailureKind::TooManyRelocations, "Too many redirections"},
    TFailureRow{THttpFailureKind::InsecureRelocation, "Redirected from https to plain http"},
    TFailureRow{THttpFailureKind::ReplyNotKept, "The answer could not be kept"},
    TFailureRow{THttpFailureKind::Aborted, "Cancelled"},
    TFailureRow{THttpFailureKind::CertificateUntrusted, "The certificate of %host is not trusted"},
    TFailureRow{THttpFailureKind::CertificateWrongHost, "The certificate of %host is for another host"},
    TFailureRow{THttpFailureKind::CertificateExpired, "The certificate of %host has expired"},
    TFailureRow{THttpFailureKind::TlsFailed, "No secure connection to %host"},
};

const TMessageRow& RowOf(TMessageId id)
{
    for (const TMessageRow& row : kMessages) {
        if (row.id == id)
            return row;
    }
    return kMessages.front();
}

// `words` with each placeholder put in.
std::string Filled(std::string_view words, const THttpFailure& failure)
{
    const std::string status = failure.reasonPhrase.empty()
        ? std::to_string(failure.status)
        : std::to_string(failure.status) + " " + failure.reasonPhrase;
    const std::array<std::pair<std::string_view, std::string>, 3> values{{
        {"%host", failure.host},
        {"%seconds", std::to_string(kRequestTimeoutMilliseconds / 1000)},
        {"%status", status},
    }};
    std::string text;
    while (!words.empty()) {
        bool replaced = false;
        for (const auto& [placeholder, value] : values) {
            if (words.substr(0, placeholder.size()) == placeholder) {
                text += value;
                words.remove_prefix(placeholder.size());
                replaced = true;
                break;
            }
        }
        if (!replaced) {
            text += words.front();
            words.remove_prefix(1);
        }
    }
    return text;
}

} // namespace

TMessageIcon MessageIcon(TMessageId id)
{
    return RowOf(id).icon;
}

std::string FailureText(const THttpFailure& failure)
{
    for (const TFailureRow& row : kFailures) {
        if (row.kind == failure.kind)
            return Filled(row.english, failure);
    }
    return {};
}

std::string MessageText(const TMessage& message)
{
    const char* firstLine = RowOf(message.id).english;
    // A file message names its file and the reason, a service message its address and the
    // cause, on the same second line.
    if (!message.file.path.empty() || !message.file.reason.empty())
        return FileMessage(firstLine, message.file);
    return FileMessage(firstLine, {message.failure.address, FailureText(message.failure)});
}

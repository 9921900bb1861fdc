#include "app/common/message_text.h"

#include <array>
#include <string_view>

#include "service/ratings_job.h"

namespace {

// The words of one message or cause in each language the program speaks, English first: the
// words that scripts read. A column left empty falls back to English.
struct TWords {
    const char* english;
    const char* german = "";
    const char* czech = "";

    const char* In(TDisplayLanguage language) const
    {
        const char* words = language == TDisplayLanguage::German ? german
            : language == TDisplayLanguage::Czech                ? czech
                                                                 : english;
        return *words != '\0' ? words : english;
    }
};

// One row per message; the languages' words are docs/glossary.md's.
struct TMessageRow {
    TMessageId id;
    TMessageIcon icon;
    TWords words;
};

constexpr std::array kMessages{
    TMessageRow{TMessageId::GpxNotOpened, TMessageIcon::Warning,
        {"Unable to open GPX file", "Die GPX-Datei lässt sich nicht öffnen", "Soubor GPX nelze otevřít"}},
    TMessageRow{TMessageId::BufferNotAllocated, TMessageIcon::Warning,
        {"Failed to allocate buffer", "Nicht genug Speicher frei", "Nedostatek volné paměti"}},
    TMessageRow{TMessageId::NoWaypoints, TMessageIcon::Warning,
        {"No waypoints found in GPX file", "Keine Wegpunkte in der GPX-Datei gefunden",
            "V souboru GPX nebyly nalezeny žádné waypointy"}},
    TMessageRow{TMessageId::NoRatings, TMessageIcon::Information,
        {"No ratings found for the waypoints in the GPX file",
            "Für die Wegpunkte der GPX-Datei wurden keine Bewertungen gefunden",
            "Pro waypointy v souboru GPX nebylo nalezeno žádné hodnocení"}},
    TMessageRow{TMessageId::GpxUpdated, TMessageIcon::Information,
        {"GPX File updated with ratings", "Die Bewertungen stehen jetzt in der GPX-Datei",
            "Hodnocení byla zapsána do souboru GPX"}},
    TMessageRow{TMessageId::RatingsNotFetched, TMessageIcon::Warning,
        {"Failed to get ratings data from the web site. Please try again.",
            "Die Bewertungen konnten nicht von der Website geholt werden. Bitte versuche es noch einmal.",
            "Hodnocení se nepodařilo získat z webu. Zkuste to prosím znovu."}},
    TMessageRow{TMessageId::SiteNotReached, TMessageIcon::Warning,
        {"Failed to connect to site.", "Keine Verbindung zur Website.", "Nepodařilo se připojit k webu."}},
};

// One row per cause. "%host" stands for the host the failure is about, "%seconds" for the
// time-out, "%status" for the service's status and its reason phrase.
struct TFailureRow {
    THttpFailureKind kind;
    TWords words;
};

constexpr std::array kFailures{
    TFailureRow{THttpFailureKind::None, {""}},
    TFailureRow{THttpFailureKind::NotHttpAddress, {"Not an http address", "Keine http-Adresse", "Nejde o adresu http"}},
    TFailureRow{THttpFailureKind::HostNotFound, {"Host not found", "Rechner nicht gefunden", "Server nenalezen"}},
    TFailureRow{
        THttpFailureKind::ConnectionRefused, {"Connection refused", "Verbindung abgelehnt", "Spojení odmítnuto"}},
    TFailureRow{THttpFailureKind::ConnectionFailed,
        {"No connection to the service", "Keine Verbindung zum Dienst", "Se službou nelze navázat spojení"}},
    TFailureRow{THttpFailureKind::NoAnswer,
        {"No answer in %seconds seconds", "Keine Antwort in %seconds Sekunden", "Žádná odpověď za %seconds sekund"}},
    TFailureRow{THttpFailureKind::HttpStatus, {"HTTP %status", "HTTP %status", "HTTP %status"}},
    TFailureRow{THttpFailureKind::BrokenReply,
        {"The answer was not one the program understands", "Die Antwort war keine, die das Programm versteht",
            "Odpovědi program nerozumí"}},
    TFailureRow{THttpFailureKind::TooManyRelocations,
        {"Too many redirections", "Zu viele Weiterleitungen", "Příliš mnoho přesměrování"}},
    TFailureRow{THttpFailureKind::InsecureRelocation,
        {"Redirected from https to plain http", "Von https auf einfaches http weitergeleitet",
            "Přesměrováno z https na obyčejné http"}},
    TFailureRow{THttpFailureKind::ReplyNotKept,
        {"The answer could not be kept", "Die Antwort konnte nicht gespeichert werden", "Odpověď nešlo uložit"}},
    TFailureRow{THttpFailureKind::Aborted, {"Cancelled", "Abgebrochen", "Zrušeno"}},
    TFailureRow{THttpFailureKind::CertificateUntrusted,
        {"The certificate of %host is not trusted", "Dem Zertifikat von %host wird nicht vertraut",
            "Certifikát serveru %host není důvěryhodný"}},
    TFailureRow{THttpFailureKind::CertificateWrongHost,
        {"The certificate of %host is for another host", "Das Zertifikat von %host gilt für einen anderen Rechner",
            "Certifikát serveru %host patří jinému serveru"}},
    TFailureRow{THttpFailureKind::CertificateExpired,
        {"The certificate of %host has expired", "Das Zertifikat von %host ist abgelaufen",
            "Certifikát serveru %host vypršel"}},
    TFailureRow{THttpFailureKind::TlsFailed,
        {"No secure connection to %host", "Keine sichere Verbindung zu %host",
            "Se serverem %host nelze navázat zabezpečené spojení"}},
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

std::string FailureText(const THttpFailure& failure, TDisplayLanguage language)
{
    for (const TFailureRow& row : kFailures) {
        if (row.kind == failure.kind)
            return Filled(row.words.In(language), failure);
    }
    return {};
}

std::string MessageText(const TMessage& message, TDisplayLanguage language)
{
    const char* firstLine = RowOf(message.id).words.In(language);
    // A file message names its file and the reason, a service message its address and the
    // cause, on the same second line.
    if (!message.file.path.empty() || !message.file.reason.empty())
        return FileMessage(firstLine, message.file);
    return FileMessage(firstLine, {message.failure.address, FailureText(message.failure, language)});
}

/*
 * Turns the ids of messages, statuses, refusals and failures into the words a user reads. Each
 * kind has a constant table: RowIn finds the row of an id, TWords::In picks the language's column,
 * and Filled puts values in for the placeholders. MessageText brings these together: it fills the
 * first line and then adds a second one from the file error or, when there is none, from the
 * service failure. Names reported in a message's about and member fields pass through
 * NameForMessage before they are put in. The functions change no shared state, so they need no
 * order of calls.
 */
#include "app/common/message_text.h"

#include <array>
#include <cstddef>
#include <optional>
#include <utility>

#include "core/utf8.h"
#include "service/ratings_job.h"

namespace {

// The words of one message or cause in each language the program speaks, English first: the
// words that scripts read. A column left empty falls back to English.
struct TWords {
    // The one column without a default: each row must give it, since In reads its first character
    // and a missing one would be a null pointer.
    const char* english;
    const char* german = "";
    const char* czech = "";

    // A row with English words alone is thus complete: FolderNotRead asked for in German gives
    // "Unable to read folder". The result points at the row's own text and is never a copy.
    const char* In(TDisplayLanguage language) const
    {
        const char* words = language == TDisplayLanguage::German ? german
            : language == TDisplayLanguage::Czech                ? czech
                                                                 : english;
        // An empty text is known by its terminating zero standing first. When English is empty
        // too, as for THttpFailureKind::None, the result is the empty text and not null.
        return *words != '\0' ? words : english;
    }
};

// One row per message; the languages' words are docs/glossary.md's. "%member" stands for the zip
// member the message is about, "%size" for the bound it went past.
struct TMessageRow {
    TMessageId id;
    TMessageIcon icon;
    // The first line alone. The path and the reason are added by MessageText, so they have no
    // place in these words.
    TWords words;
};

// The array's length is deduced from the rows, so a new message needs just its row. Ids must not
// repeat, since the first match wins, and the order matters in one place: an id without a row gets
// the first one and would read "Unable to open GPX file". The words may use %member, %size, %about
// and %where; "%at" is filled only inside the text for %where, and would be shown as it stands
// here.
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
    TMessageRow{TMessageId::GpxNotRead, TMessageIcon::Warning, {"Failed to read GPX file"}},
    TMessageRow{TMessageId::GpxNotReplaced, TMessageIcon::Warning, {"Failed to replace GPX file"}},
    TMessageRow{TMessageId::TemporaryNotCreated, TMessageIcon::Warning, {"Failed to create temporary file"}},
    TMessageRow{TMessageId::TemporaryNotWritten, TMessageIcon::Warning, {"Failed to write temporary file"}},
    TMessageRow{TMessageId::ZipNotOpened, TMessageIcon::Warning, {"Unable to open zip file"}},
    TMessageRow{TMessageId::ZipNotRead, TMessageIcon::Warning, {"Failed to read zip file"}},
    TMessageRow{TMessageId::ZipNotReplaced, TMessageIcon::Warning, {"Failed to replace zip file"}},
    TMessageRow{TMessageId::NoGpxInZip, TMessageIcon::Warning, {"No GPX file found in zip file"}},
    TMessageRow{TMessageId::ZipNotAZip, TMessageIcon::Warning, {"Unable to open zip file: it is not a zip archive"}},
    TMessageRow{TMessageId::ZipCutShort, TMessageIcon::Warning, {"Unable to open zip file: it is cut short"}},
    TMessageRow{TMessageId::ZipMemberCutShort, TMessageIcon::Warning,
        {"Unable to open zip file: member \"%member\" is cut short"}},
    TMessageRow{
        TMessageId::ZipSplit, TMessageIcon::Warning, {"Unable to open zip file: it is split over several files"}},
    TMessageRow{TMessageId::ZipTwoEnds, TMessageIcon::Warning,
        {"Unable to open zip file: its comment hides a second end record"}},
    TMessageRow{TMessageId::ZipMemberEncrypted, TMessageIcon::Warning,
        {"Unable to open zip file: member \"%member\" is encrypted"}},
    TMessageRow{TMessageId::ZipMemberMethod, TMessageIcon::Warning,
        {"Unable to open zip file: member \"%member\" is compressed by another method than deflate"}},
    TMessageRow{
        TMessageId::ZipRecordsDamaged, TMessageIcon::Warning, {"Unable to open zip file: its records are damaged"}},
    TMessageRow{TMessageId::ZipMemberRecordsDamaged, TMessageIcon::Warning,
        {"Unable to open zip file: the records of member \"%member\" are damaged"}},
    TMessageRow{TMessageId::ZipMemberSizeWrong, TMessageIcon::Warning,
        {"Unable to open zip file: member \"%member\" is not of the size its records state"}},
    TMessageRow{TMessageId::ZipMemberCrcWrong, TMessageIcon::Warning,
        {"Unable to open zip file: member \"%member\" does not match its CRC"}},
    TMessageRow{TMessageId::ZipMemberOverlaps, TMessageIcon::Warning,
        {"Unable to open zip file: member \"%member\" overlaps another member"}},
    TMessageRow{TMessageId::ZipMemberTooLarge, TMessageIcon::Warning,
        {"Unable to open zip file: member \"%member\" inflates to more than %size"}},
    TMessageRow{TMessageId::ZipDirectoryTooLarge, TMessageIcon::Warning,
        {"Unable to open zip file: its directory is larger than %size"}},
    TMessageRow{TMessageId::ZipMemberDataDamaged, TMessageIcon::Warning,
        {"Unable to open zip file: member \"%member\" holds damaged compressed data"}},
    TMessageRow{TMessageId::ZipDataOutsideMembers, TMessageIcon::Warning,
        {"Unable to open zip file: it holds data outside its members"}},
    TMessageRow{TMessageId::ZipGpxTooLarge, TMessageIcon::Warning,
        {"Unable to open zip file: its GPX files inflate to more than %size together"}},
    TMessageRow{TMessageId::GgzNoIndex, TMessageIcon::Warning, {"Unable to open GGZ file: it holds no index"}},
    TMessageRow{TMessageId::GgzIndexTooLarge, TMessageIcon::Warning,
        {"Unable to open GGZ file: its index is larger than %size"}},
    TMessageRow{TMessageId::GgzIndexNotXml, TMessageIcon::Warning,
        {"Unable to open GGZ file: its index is not XML that can be read, %where"}},
    TMessageRow{
        TMessageId::GgzNotAGgzIndex, TMessageIcon::Warning, {"Unable to open GGZ file: its index is not a GGZ index"}},
    TMessageRow{TMessageId::GgzFileUnnamed, TMessageIcon::Warning,
        {"Unable to open GGZ file: a file of its index has no name, %where"}},
    TMessageRow{TMessageId::GgzFileCrcMissing, TMessageIcon::Warning,
        {"Unable to open GGZ file: a file of its index has no CRC of 8 hex digits, %where"}},
    TMessageRow{TMessageId::GgzEntryOutside, TMessageIcon::Warning,
        {"Unable to open GGZ file: its index lists a cache outside every file, %where"}},
    TMessageRow{TMessageId::GgzEntryCodeMissing, TMessageIcon::Warning,
        {"Unable to open GGZ file: a cache of its index has no code, %where"}},
    TMessageRow{TMessageId::GgzEntrySpanMissing, TMessageIcon::Warning,
        {"Unable to open GGZ file: a cache of its index has no place in its file, %where"}},
    TMessageRow{TMessageId::GgzEntryMarkup, TMessageIcon::Warning,
        {"Unable to open GGZ file: a value of its index holds markup, %where"}},
    TMessageRow{TMessageId::GgzFileMissing, TMessageIcon::Warning,
        {"Unable to open GGZ file: its index names the file %member, which it does not hold"}},
    TMessageRow{TMessageId::GgzFileCrcWrong, TMessageIcon::Warning,
        {"Unable to open GGZ file: its index states a CRC for %member that is not the file's"}},
    TMessageRow{TMessageId::GgzEntryMisplaced, TMessageIcon::Warning,
        {"Unable to open GGZ file: its index entry %about does not point at that cache in %member"}},
    TMessageRow{TMessageId::FolderNotRead, TMessageIcon::Warning, {"Unable to read folder"}},
};

// Where in a GGZ index a fault lies, for "%where": in the entry or file the index names, or
// only at its byte. "%about" stands for the entry's code or the file's name, "%at" for the byte.
constexpr TWords kWhereAt{"at byte %at"};
// Used when the message names an entry or file: "GC12" at 2048 gives "in GC12, at byte 2048". With
// no name, the shorter form keeps the sentence from reading "in , at byte 2048".
constexpr TWords kWhereIn{"in %about, at byte %at"};

// One row per status.
struct TStatusRow {
    TStatusId id;
    TWords words;
};

// With only the English column given, StatusText answers in English whatever language is asked
// for, through the fallback in TWords::In.
constexpr std::array kStatuses{
    TStatusRow{TStatusId::SendingData, {"Sending data to site..."}},
    TStatusRow{TStatusId::Cancelled, {"Cancelled..."}},
    TStatusRow{TStatusId::CreatingFile, {"Creating GPX File..."}},
    TStatusRow{TStatusId::Finished, {"Finished..."}},
};

// One row per file the program refuses itself.
struct TRefusalRow {
    TFileRefusal refusal;
    TWords words;
};

// These words stand after the path on a message's second line, as in "caches.gpx: The file is
// read-only", so they carry neither the path nor a full stop. The first row is the most general
// one, which is also what a refusal without a row reads as.
constexpr std::array kRefusals{
    TRefusalRow{TFileRefusal::NotAPlainFile, {"Not a plain file"}},
    TRefusalRow{TFileRefusal::FileBeingRead, {"It is the file being read"}},
    TRefusalRow{TFileRefusal::InUse, {"In use by another run of Tavorine"}},
    TRefusalRow{TFileRefusal::ChangedSinceRead, {"Changed by another program since it was read"}},
    TRefusalRow{TFileRefusal::ReadOnly, {"The file is read-only"}},
    TRefusalRow{TFileRefusal::NotYours, {"Owned by another user"}},
    TRefusalRow{TFileRefusal::IsFolder, {"It is a folder, not a file"}},
    TRefusalRow{TFileRefusal::IsPipe, {"It is a pipe (FIFO), not a file"}},
    TRefusalRow{TFileRefusal::IsSocket, {"It is a socket, not a file"}},
    TRefusalRow{TFileRefusal::IsDevice, {"It is a device, not a file"}},
    TRefusalRow{TFileRefusal::NoFileInFolder, {"The folder holds no GPX, zip or GGZ file"}},
    TRefusalRow{TFileRefusal::NoFileInFolders, {"The folders hold no GPX, zip or GGZ file"}},
};

// One row per cause. "%host" stands for the host the failure is about, "%seconds" for the
// time-out, "%status" for the service's status and its reason phrase.
struct TFailureRow {
    THttpFailureKind kind;
    TWords words;
};

// None must stay first. Its empty words let a message without a cause go without one, and RowIn
// gives the same row for a kind that is not listed, so that such a kind shows no cause rather than
// a wrong one.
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

// The row of `key` in `table`, or its first row when it has none.
template <typename TTable, typename TKey, typename TKeyOf>
const auto& RowIn(const TTable& table, TKey key, TKeyOf key_of)
{
    // A plain search from the front, which is enough for tables of this size and lets their rows
    // stand in any order after the first.
    for (const auto& row : table) {
        // `key_of` is a pointer to the row's key member, such as &TStatusRow::id, so that one
        // function serves four row types whose keys have different names and types.
        if (row.*key_of == key)
            return row;
    }
    // The table must not be empty, or there is no front to return. The reference points into the
    // table, so the table has to outlive it; the constant tables above last as long as the
    // program.
    return table.front();
}

using TPlaceholders = std::array<std::pair<std::string_view, std::string>, 5>;

// `words` with each placeholder put in.
std::string Filled(std::string_view words, const TPlaceholders& values)
{
    // One pass from left to right: `words` shrinks from the front as `text` grows. A value that
    // was put in is never searched again, so a zip member named "%size.gpx" keeps its name and
    // does not get a size in the middle.
    std::string text;
    while (!words.empty()) {
        bool replaced = false;
        // The first match in the array's order wins. A placeholder that begins like a longer one,
        // as "%at" would beside "%attribute", has to come after it.
        for (const auto& [placeholder, value] : values) {
            // Unused places of the array hold an empty placeholder, which would match anywhere and
            // remove nothing, so the loop would never end; the first test passes over them. Near
            // the end of the words substr gives what is left, which is then simply not equal.
            if (!placeholder.empty() && words.substr(0, placeholder.size()) == placeholder) {
                text += value;
                words.remove_prefix(placeholder.size());
                replaced = true;
                break;
            }
        }
        // Text that starts no known placeholder is copied byte by byte. This keeps UTF-8 letters
        // whole, since their bytes stay in order, and leaves a lone "%" or an unknown placeholder
        // in sight.
        if (!replaced) {
            text += words.front();
            words.remove_prefix(1);
        }
    }
    return text;
}

// The first line, then the file or the address and why on a second line ("/home/me/caches.gpx:
// Permission denied"); without either, the first line alone.
std::string WithSecondLine(std::string first_line, const std::string& about, const std::string& why)
{
    // Without this test the line break below would be added with nothing after it.
    if (about.empty() && why.empty())
        return first_line;
    first_line += '\n';
    first_line += about;
    // The colon only separates two parts that are both there: a path alone gets no ": " after it,
    // and a cause alone, such as "Host not found", has none before it.
    if (!about.empty() && !why.empty())
        first_line += ": ";
    first_line += why;
    return first_line;
}

} // namespace

// The icon is the same in every language, so none is asked for. An id without a row gets the first
// row's icon, a warning.
TMessageIcon MessageIcon(TMessageId id)
{
    return RowIn(kMessages, id, &TMessageRow::id).icon;
}

std::string StatusText(TStatusId status, TDisplayLanguage language)
{
    return RowIn(kStatuses, status, &TStatusRow::id).words.In(language);
}

std::string RefusalText(TFileRefusal refusal, TDisplayLanguage language)
{
    return RowIn(kRefusals, refusal, &TRefusalRow::refusal).words.In(language);
}

// Gives the cause alone, without the service's address, which MessageText puts before it. The
// values are made for each kind of failure, but only those whose placeholder stands in the row's
// words are seen.
std::string FailureText(const THttpFailure& failure, TDisplayLanguage language)
{
    // The reason phrase may be empty, and then the number stands without a space after it: 503
    // with "Service Unavailable" gives "HTTP 503 Service Unavailable", and without the phrase
    // "HTTP 503".
    const std::string status = failure.reasonPhrase.empty()
        ? std::to_string(failure.status)
        : std::to_string(failure.status) + " " + failure.reasonPhrase;
    // The seconds come from the constant kRequestTimeoutMilliseconds and are not written into the
    // words, so a change of the constant reaches all three languages.
    return Filled(RowIn(kFailures, failure.kind, &TFailureRow::kind).words.In(language),
        {{
            {"%host", failure.host},
            {"%seconds", std::to_string(kRequestTimeoutMilliseconds / 1000)},
            {"%status", status},
            {{}, {}},
            {{}, {}},
        }});
}

// Makes a name from a file fit to stand inside one line of a message: printable ASCII and whole
// UTF-8 sequences are kept, any other byte becomes "?", and a long name is cut. The result is for
// showing only, since different names can come out alike, so it must not be used to find the
// member again.
std::string NameForMessage(std::string_view name)
{
    constexpr std::size_t kMaxShown = 120;
    std::string shown;
    for (std::size_t at = 0; at < name.size();) {
        // Tested before each step, so the dots appear only when something is left out: 120 ASCII
        // letters are shown whole, 121 give 120 and "...". The bound counts bytes and never splits
        // a character: with 119 bytes shown, a two-byte letter still goes in and makes 121.
        if (shown.size() >= kMaxShown)
            return shown + "...";
        // A plain char may be signed, and then bytes from 0x80 up would be negative and fail the
        // comparisons below.
        const unsigned char c = static_cast<unsigned char>(name[at]);
        // From the space to "~": the control characters below 0x20 and the delete character 0x7f
        // are left out.
        if (c >= 0x20 && c < 0x7f) {
            shown += name[at++];
        } else if (const std::size_t length = c >= 0x80 ? FirstUtf8Sequence(name.substr(at)).length : 0; length > 0) {
            shown.append(name.substr(at, length));
            at += length;
        } else {
            // One "?" for each byte, so "a", a line break and "b" show as "a?b", and a name cannot
            // start a line of its own in the message. Going on by a single byte finds a good
            // sequence that follows a broken one.
            shown += '?';
            ++at;
        }
    }
    return shown;
}

// Changes to a larger unit only while nothing is lost: 65536 gives "64 KB", but 1536 stays "1536
// bytes", so the number shown is always exact.
std::string SizeText(std::uint64_t bytes)
{
    static constexpr std::array<const char*, 4> kUnits{"bytes", "KB", "MB", "GB"};
    std::size_t unit = 0;
    // The first test stops at the last unit, so 1024 GB stays "1024 GB". The second keeps zero at
    // "0 bytes": zero divides evenly by 1024 and would otherwise climb to "0 GB".
    while (unit + 1 < kUnits.size() && bytes >= 1024 && bytes % 1024 == 0) {
        bytes /= 1024;
        ++unit;
    }
    return std::to_string(bytes) + " " + kUnits[unit];
}

// Gives one or two lines, without a line break at the end.
std::string MessageText(const TMessage& message, TDisplayLanguage language)
{
    // Cleaned once here, because the name may be needed both in the first line and inside the text
    // for %where.
    const std::string about = NameForMessage(message.about);
    const std::string at = std::to_string(message.at);
    // The place is filled in a step of its own, because its words hold placeholders too and Filled
    // does not look into the values it puts in. It is made for each message, though only words
    // with %where show it.
    const std::string where = Filled((about.empty() ? kWhereAt : kWhereIn).In(language),
        {{{"%about", about}, {"%at", at}, {{}, {}}, {{}, {}}, {{}, {}}}});
    // With no name and byte 300, GgzIndexNotXml becomes "Unable to open GGZ file: its index is not
    // XML that can be read, at byte 300".
    const std::string first_line = Filled(RowIn(kMessages, message.id, &TMessageRow::id).words.In(language),
        {{
            {"%member", NameForMessage(message.member)},
            {"%size", SizeText(message.size)},
            {"%about", about},
            {"%where", where},
            {{}, {}},
        }});
    // A file message names its file and the reason, a service message its address and the
    // cause, on the same second line. The program's own reason is put in words here; the
    // system's own words stay as the system gave them.
    const TFileError& file = message.file;
    // A file error goes before a service failure: as soon as a path or a reason is set,
    // message.failure is not looked at.
    if (!file.path.empty() || !file.reason.empty()) {
        // RefusalIn tells whether the reason is one of the program's own refusals, which can be
        // put in the user's language; any other reason is passed on unchanged.
        const std::optional<TFileRefusal> refusal = RefusalIn(file.reason);
        return WithSecondLine(first_line, file.path, refusal ? RefusalText(*refusal, language) : file.reason);
    }
    // Also the way of a message that has neither: with an empty address and the kind None both
    // parts are empty, and WithSecondLine gives back the first line alone.
    return WithSecondLine(first_line, message.failure.address, FailureText(message.failure, language));
}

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

// One row per message; the languages' words are docs/glossary.md's. "%member" stands for the zip
// member the message is about, "%size" for the bound it went past.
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
    TMessageRow{TMessageId::GpxNotRead, TMessageIcon::Warning,
        {"Failed to read GPX file", "Die GPX-Datei konnte nicht gelesen werden", "Soubor GPX se nepodařilo přečíst"}},
    TMessageRow{TMessageId::GpxNotReplaced, TMessageIcon::Warning,
        {"Failed to replace GPX file", "Die GPX-Datei konnte nicht ersetzt werden",
            "Soubor GPX se nepodařilo nahradit"}},
    TMessageRow{TMessageId::TemporaryNotCreated, TMessageIcon::Warning,
        {"Failed to create temporary file", "Die temporäre Datei konnte nicht angelegt werden",
            "Dočasný soubor se nepodařilo vytvořit"}},
    TMessageRow{TMessageId::TemporaryNotWritten, TMessageIcon::Warning,
        {"Failed to write temporary file", "Die temporäre Datei konnte nicht geschrieben werden",
            "Dočasný soubor se nepodařilo zapsat"}},
    TMessageRow{TMessageId::ZipNotOpened, TMessageIcon::Warning,
        {"Unable to open zip file", "Die Zip-Datei lässt sich nicht öffnen", "Soubor zip nelze otevřít"}},
    TMessageRow{TMessageId::ZipNotRead, TMessageIcon::Warning,
        {"Failed to read zip file", "Die Zip-Datei konnte nicht gelesen werden", "Soubor zip se nepodařilo přečíst"}},
    TMessageRow{TMessageId::ZipNotReplaced, TMessageIcon::Warning,
        {"Failed to replace zip file", "Die Zip-Datei konnte nicht ersetzt werden",
            "Soubor zip se nepodařilo nahradit"}},
    TMessageRow{TMessageId::NoGpxInZip, TMessageIcon::Warning,
        {"No GPX file found in zip file", "Keine GPX-Datei in der Zip-Datei gefunden",
            "V souboru zip nebyl nalezen žádný soubor GPX"}},
    TMessageRow{TMessageId::ZipNotAZip, TMessageIcon::Warning,
        {"Unable to open zip file: it is not a zip archive",
            "Die Zip-Datei lässt sich nicht öffnen: sie ist kein Zip-Archiv",
            "Soubor zip nelze otevřít: nejde o archiv zip"}},
    TMessageRow{TMessageId::ZipCutShort, TMessageIcon::Warning,
        {"Unable to open zip file: it is cut short", "Die Zip-Datei lässt sich nicht öffnen: sie ist unvollständig",
            "Soubor zip nelze otevřít: je neúplný"}},
    TMessageRow{TMessageId::ZipMemberCutShort, TMessageIcon::Warning,
        {"Unable to open zip file: member \"%member\" is cut short",
            "Die Zip-Datei lässt sich nicht öffnen: der Eintrag „%member“ ist unvollständig",
            "Soubor zip nelze otevřít: položka „%member“ je neúplná"}},
    TMessageRow{TMessageId::ZipSplit, TMessageIcon::Warning,
        {"Unable to open zip file: it is split over several files",
            "Die Zip-Datei lässt sich nicht öffnen: sie ist auf mehrere Dateien verteilt",
            "Soubor zip nelze otevřít: je rozdělen do více souborů"}},
    TMessageRow{TMessageId::ZipTwoEnds, TMessageIcon::Warning,
        {"Unable to open zip file: its comment hides a second end record",
            "Die Zip-Datei lässt sich nicht öffnen: ihr Kommentar verbirgt einen zweiten Abschlussdatensatz",
            "Soubor zip nelze otevřít: jeho komentář skrývá druhý koncový záznam"}},
    TMessageRow{TMessageId::ZipMemberEncrypted, TMessageIcon::Warning,
        {"Unable to open zip file: member \"%member\" is encrypted",
            "Die Zip-Datei lässt sich nicht öffnen: der Eintrag „%member“ ist verschlüsselt",
            "Soubor zip nelze otevřít: položka „%member“ je zašifrovaná"}},
    TMessageRow{TMessageId::ZipMemberMethod, TMessageIcon::Warning,
        {"Unable to open zip file: member \"%member\" is compressed by another method than deflate",
            "Die Zip-Datei lässt sich nicht öffnen: der Eintrag „%member“ ist mit einem anderen Verfahren als "
            "Deflate komprimiert",
            "Soubor zip nelze otevřít: položka „%member“ je komprimována jinou metodou než deflate"}},
    TMessageRow{TMessageId::ZipRecordsDamaged, TMessageIcon::Warning,
        {"Unable to open zip file: its records are damaged",
            "Die Zip-Datei lässt sich nicht öffnen: ihre Verwaltungsdaten sind beschädigt",
            "Soubor zip nelze otevřít: jeho záznamy jsou poškozené"}},
    TMessageRow{TMessageId::ZipMemberRecordsDamaged, TMessageIcon::Warning,
        {"Unable to open zip file: the records of member \"%member\" are damaged",
            "Die Zip-Datei lässt sich nicht öffnen: die Verwaltungsdaten des Eintrags „%member“ sind beschädigt",
            "Soubor zip nelze otevřít: záznamy položky „%member“ jsou poškozené"}},
    TMessageRow{TMessageId::ZipMemberSizeWrong, TMessageIcon::Warning,
        {"Unable to open zip file: member \"%member\" is not of the size its records state",
            "Die Zip-Datei lässt sich nicht öffnen: der Eintrag „%member“ hat nicht die Größe, die seine "
            "Verwaltungsdaten angeben",
            "Soubor zip nelze otevřít: položka „%member“ nemá velikost, kterou uvádějí její záznamy"}},
    TMessageRow{TMessageId::ZipMemberCrcWrong, TMessageIcon::Warning,
        {"Unable to open zip file: member \"%member\" does not match its CRC",
            "Die Zip-Datei lässt sich nicht öffnen: der Eintrag „%member“ passt nicht zu seiner CRC",
            "Soubor zip nelze otevřít: položka „%member“ neodpovídá svému CRC"}},
    TMessageRow{TMessageId::ZipMemberOverlaps, TMessageIcon::Warning,
        {"Unable to open zip file: member \"%member\" overlaps another member",
            "Die Zip-Datei lässt sich nicht öffnen: der Eintrag „%member“ überlappt einen anderen Eintrag",
            "Soubor zip nelze otevřít: položka „%member“ se překrývá s jinou položkou"}},
    TMessageRow{TMessageId::ZipMemberTooLarge, TMessageIcon::Warning,
        {"Unable to open zip file: member \"%member\" inflates to more than %size",
            "Die Zip-Datei lässt sich nicht öffnen: der Eintrag „%member“ ist entpackt größer als %size",
            "Soubor zip nelze otevřít: položka „%member“ má po rozbalení více než %size"}},
    TMessageRow{TMessageId::ZipDirectoryTooLarge, TMessageIcon::Warning,
        {"Unable to open zip file: its directory is larger than %size",
            "Die Zip-Datei lässt sich nicht öffnen: ihr Inhaltsverzeichnis ist größer als %size",
            "Soubor zip nelze otevřít: jeho adresář je větší než %size"}},
    TMessageRow{TMessageId::ZipMemberDataDamaged, TMessageIcon::Warning,
        {"Unable to open zip file: member \"%member\" holds damaged compressed data",
            "Die Zip-Datei lässt sich nicht öffnen: der Eintrag „%member“ enthält beschädigte komprimierte Daten",
            "Soubor zip nelze otevřít: položka „%member“ obsahuje poškozená komprimovaná data"}},
    TMessageRow{TMessageId::ZipDataOutsideMembers, TMessageIcon::Warning,
        {"Unable to open zip file: it holds data outside its members",
            "Die Zip-Datei lässt sich nicht öffnen: sie enthält Daten außerhalb ihrer Einträge",
            "Soubor zip nelze otevřít: obsahuje data mimo své položky"}},
    TMessageRow{TMessageId::ZipGpxTooLarge, TMessageIcon::Warning,
        {"Unable to open zip file: its GPX files inflate to more than %size together",
            "Die Zip-Datei lässt sich nicht öffnen: ihre GPX-Dateien sind entpackt zusammen größer als %size",
            "Soubor zip nelze otevřít: jeho soubory GPX mají po rozbalení dohromady více než %size"}},
    TMessageRow{TMessageId::GgzNoIndex, TMessageIcon::Warning,
        {"Unable to open GGZ file: it holds no index",
            "Die GGZ-Datei lässt sich nicht öffnen: sie enthält keinen Index",
            "Soubor GGZ nelze otevřít: neobsahuje index"}},
    TMessageRow{TMessageId::GgzIndexTooLarge, TMessageIcon::Warning,
        {"Unable to open GGZ file: its index is larger than %size",
            "Die GGZ-Datei lässt sich nicht öffnen: ihr Index ist größer als %size",
            "Soubor GGZ nelze otevřít: jeho index je větší než %size"}},
    TMessageRow{TMessageId::GgzIndexNotXml, TMessageIcon::Warning,
        {"Unable to open GGZ file: its index is not XML that can be read, %where",
            "Die GGZ-Datei lässt sich nicht öffnen: ihr Index ist kein lesbares XML, %where",
            "Soubor GGZ nelze otevřít: jeho index není čitelné XML, %where"}},
    TMessageRow{TMessageId::GgzNotAGgzIndex, TMessageIcon::Warning,
        {"Unable to open GGZ file: its index is not a GGZ index",
            "Die GGZ-Datei lässt sich nicht öffnen: ihr Index ist kein GGZ-Index",
            "Soubor GGZ nelze otevřít: jeho index není index GGZ"}},
    TMessageRow{TMessageId::GgzFileUnnamed, TMessageIcon::Warning,
        {"Unable to open GGZ file: a file of its index has no name, %where",
            "Die GGZ-Datei lässt sich nicht öffnen: eine Datei ihres Index hat keinen Namen, %where",
            "Soubor GGZ nelze otevřít: soubor v jeho indexu nemá název, %where"}},
    TMessageRow{TMessageId::GgzFileCrcMissing, TMessageIcon::Warning,
        {"Unable to open GGZ file: a file of its index has no CRC of 8 hex digits, %where",
            "Die GGZ-Datei lässt sich nicht öffnen: eine Datei ihres Index hat keine CRC aus 8 Hexadezimalziffern, "
            "%where",
            "Soubor GGZ nelze otevřít: soubor v jeho indexu nemá CRC o 8 šestnáctkových číslicích, %where"}},
    TMessageRow{TMessageId::GgzEntryOutside, TMessageIcon::Warning,
        {"Unable to open GGZ file: its index lists a cache outside every file, %where",
            "Die GGZ-Datei lässt sich nicht öffnen: ihr Index führt einen Cache außerhalb jeder Datei, %where",
            "Soubor GGZ nelze otevřít: jeho index uvádí keš mimo všechny soubory, %where"}},
    TMessageRow{TMessageId::GgzEntryCodeMissing, TMessageIcon::Warning,
        {"Unable to open GGZ file: a cache of its index has no code, %where",
            "Die GGZ-Datei lässt sich nicht öffnen: ein Cache ihres Index hat keinen Code, %where",
            "Soubor GGZ nelze otevřít: keš v jeho indexu nemá kód, %where"}},
    TMessageRow{TMessageId::GgzEntrySpanMissing, TMessageIcon::Warning,
        {"Unable to open GGZ file: a cache of its index has no place in its file, %where",
            "Die GGZ-Datei lässt sich nicht öffnen: ein Cache ihres Index hat keine Stelle in seiner Datei, %where",
            "Soubor GGZ nelze otevřít: keš v jeho indexu nemá místo ve svém souboru, %where"}},
    TMessageRow{TMessageId::GgzEntryMarkup, TMessageIcon::Warning,
        {"Unable to open GGZ file: a value of its index holds markup, %where",
            "Die GGZ-Datei lässt sich nicht öffnen: ein Wert ihres Index enthält Markup, %where",
            "Soubor GGZ nelze otevřít: hodnota v jeho indexu obsahuje značky, %where"}},
    TMessageRow{TMessageId::GgzFileMissing, TMessageIcon::Warning,
        {"Unable to open GGZ file: its index names the file %member, which it does not hold",
            "Die GGZ-Datei lässt sich nicht öffnen: ihr Index nennt die Datei %member, die sie nicht enthält",
            "Soubor GGZ nelze otevřít: jeho index uvádí soubor %member, který v něm není"}},
    TMessageRow{TMessageId::GgzFileCrcWrong, TMessageIcon::Warning,
        {"Unable to open GGZ file: its index states a CRC for %member that is not the file's",
            "Die GGZ-Datei lässt sich nicht öffnen: ihr Index gibt für %member eine CRC an, die nicht die der Datei "
            "ist",
            "Soubor GGZ nelze otevřít: jeho index uvádí pro %member CRC, které souboru neodpovídá"}},
    TMessageRow{TMessageId::GgzEntryMisplaced, TMessageIcon::Warning,
        {"Unable to open GGZ file: its index entry %about does not point at that cache in %member",
            "Die GGZ-Datei lässt sich nicht öffnen: ihr Indexeintrag %about zeigt nicht auf diesen Cache in %member",
            "Soubor GGZ nelze otevřít: položka %about jeho indexu neukazuje na tuto keš v souboru %member"}},
    TMessageRow{TMessageId::FolderNotRead, TMessageIcon::Warning,
        {"Unable to read folder", "Der Ordner lässt sich nicht lesen", "Složku nelze přečíst"}},
};

// Where in a GGZ index a fault lies, for "%where": in the entry or file the index names, or
// only at its byte. "%about" stands for the entry's code or the file's name, "%at" for the byte.
constexpr TWords kWhereAt{"at byte %at", "bei Byte %at", "na bajtu %at"};
constexpr TWords kWhereIn{"in %about, at byte %at", "in %about, bei Byte %at", "v %about, na bajtu %at"};

// An entry or file of the index that has no code or name to go by, for "%about", by the byte
// its block begins at ("%at"). The words follow "in" in "%where".
constexpr TWords kEntryAt{"the entry at byte %at", "dem Eintrag bei Byte %at", "položce na bajtu %at"};
constexpr TWords kFileAt{"the file at byte %at", "der Datei bei Byte %at", "souboru na bajtu %at"};

// One row per status.
struct TStatusRow {
    TStatusId id;
    TWords words;
};

constexpr std::array kStatuses{
    TStatusRow{TStatusId::SendingData,
        {"Sending data to site...", "Daten werden an die Website gesendet...", "Odesílání dat na web..."}},
    TStatusRow{TStatusId::Cancelled, {"Cancelled...", "Abgebrochen...", "Zrušeno..."}},
    TStatusRow{
        TStatusId::CreatingFile, {"Creating GPX File...", "GPX-Datei wird erstellt...", "Vytváření souboru GPX..."}},
    TStatusRow{TStatusId::Finished, {"Finished...", "Fertig...", "Hotovo..."}},
};

// One row per file the program refuses itself.
struct TRefusalRow {
    TFileRefusal refusal;
    TWords words;
};

constexpr std::array kRefusals{
    TRefusalRow{TFileRefusal::NotAPlainFile, {"Not a plain file", "Keine gewöhnliche Datei", "Nejde o běžný soubor"}},
    TRefusalRow{TFileRefusal::FileBeingRead,
        {"It is the file being read", "Das ist die Datei, die gerade gelesen wird",
            "Jde o soubor, který se právě čte"}},
    TRefusalRow{TFileRefusal::InUse,
        {"In use by another run of Tavorine", "Wird gerade von einem anderen Tavorine benutzt",
            "Používá ho jiné spuštění programu Tavorine"}},
    TRefusalRow{TFileRefusal::ChangedSinceRead,
        {"Changed by another program since it was read", "Seit dem Lesen von einem anderen Programm geändert",
            "Od načtení ho změnil jiný program"}},
    TRefusalRow{
        TFileRefusal::ReadOnly, {"The file is read-only", "Die Datei ist schreibgeschützt", "Soubor je jen pro čtení"}},
    TRefusalRow{
        TFileRefusal::NotYours, {"Owned by another user", "Gehört einem anderen Benutzer", "Patří jinému uživateli"}},
    TRefusalRow{TFileRefusal::IsFolder,
        {"It is a folder, not a file", "Das ist ein Ordner, keine Datei", "Jde o složku, ne o soubor"}},
    TRefusalRow{TFileRefusal::IsPipe,
        {"It is a pipe (FIFO), not a file", "Das ist eine Pipe (FIFO), keine Datei",
            "Jde o rouru (FIFO), ne o soubor"}},
    TRefusalRow{TFileRefusal::IsSocket,
        {"It is a socket, not a file", "Das ist ein Socket, keine Datei", "Jde o socket, ne o soubor"}},
    TRefusalRow{TFileRefusal::IsDevice,
        {"It is a device, not a file", "Das ist ein Gerät, keine Datei", "Jde o zařízení, ne o soubor"}},
    TRefusalRow{TFileRefusal::NoFileInFolder,
        {"The folder holds no GPX, zip or GGZ file", "Der Ordner enthält keine GPX-, Zip- oder GGZ-Datei",
            "Složka neobsahuje žádný soubor GPX, zip ani GGZ"}},
    TRefusalRow{TFileRefusal::NoFileInFolders,
        {"The folders hold no GPX, zip or GGZ file", "Die Ordner enthalten keine GPX-, Zip- oder GGZ-Datei",
            "Složky neobsahují žádný soubor GPX, zip ani GGZ"}},
};

// One row per text of the front ends' own. "%why" stands for a failed file's message on one
// line; "%batch", "%batches", "%rated" and "%failed" for the counts of a run's batches and
// rated caches; "%first", "%second" and "%option" for tavorine-cli's options.
struct TOwnTextRow {
    TOwnText text;
    TWords words;
};

constexpr std::array kOwnTexts{
    TOwnTextRow{TOwnText::DropOfSeveralFolders,
        {"Drop one file, one folder, or files of one folder",
            "Lege eine Datei, einen Ordner oder Dateien aus einem Ordner ab",
            "Přetáhněte jeden soubor, jednu složku nebo soubory z jedné složky"}},
    TOwnTextRow{TOwnText::FileRewritten, {"rewritten", "neu geschrieben", "přepsán"}},
    TOwnTextRow{
        TOwnText::FileWithoutRatings, {"no ratings found", "keine Bewertungen gefunden", "nenalezeno žádné hodnocení"}},
    TOwnTextRow{TOwnText::FileWithNothingToRate, {"nothing to rate", "nichts zu bewerten", "není co hodnotit"}},
    TOwnTextRow{TOwnText::FileCancelled, {"cancelled", "abgebrochen", "zrušeno"}},
    TOwnTextRow{TOwnText::FileFailed, {"failed: %why", "fehlgeschlagen: %why", "selhalo: %why"}},
    TOwnTextRow{TOwnText::SendingProgress,
        {"Sending batch %batch of %batches, %rated caches rated so far",
            "Sende Gruppe %batch von %batches, bisher %rated Caches bewertet",
            "Odesílání dávky %batch z %batches, zatím keší s hodnocením: %rated"}},
    TOwnTextRow{TOwnText::FailedBatches,
        {"Failed batches: %failed of %batches", "Fehlgeschlagene Gruppen: %failed von %batches",
            "Neúspěšné dávky: %failed z %batches"}},
    TOwnTextRow{TOwnText::WaypointsCaption, {"Total waypoints: ", "Wegpunkte: ", "Waypointy: "}},
    TOwnTextRow{TOwnText::RatingsCaption, {"Ratings found: ", "Bewertungen: ", "Hodnocení: "}},
    TOwnTextRow{TOwnText::PercentageCaption,
        {"Percentage of caches with ratings: ", "Anteil Caches mit Bewertung: ", "Podíl keší s hodnocením: "}},
    TOwnTextRow{TOwnText::StatusCaption, {"Status: ", "Status: ", "Stav: "}},
    TOwnTextRow{TOwnText::BothPlacements,
        {"give %first or %second, not both", "gib %first oder %second an, nicht beides",
            "zadejte %first, nebo %second, ne obojí"}},
    TOwnTextRow{
        TOwnText::UnknownOption, {"unknown option %option", "unbekannte Option %option", "neznámá volba %option"}},
    TOwnTextRow{TOwnText::NoPath,
        {"no GPX file or folder given", "keine GPX-Datei und kein Ordner angegeben",
            "nebyl zadán žádný soubor GPX ani složka"}},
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

// The row of `key` in `table`, or its first row when it has none.
template <typename TTable, typename TKey, typename TKeyOf>
const auto& RowIn(const TTable& table, TKey key, TKeyOf key_of)
{
    for (const auto& row : table) {
        if (row.*key_of == key)
            return row;
    }
    return table.front();
}

// `words` with each placeholder put in.
std::string Filled(std::string_view words, TTextValues values)
{
    std::string text;
    while (!words.empty()) {
        bool replaced = false;
        for (const auto& [placeholder, value] : values) {
            if (!placeholder.empty() && words.substr(0, placeholder.size()) == placeholder) {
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

// The first line, then the file or the address and why on a second line ("/home/me/caches.gpx:
// Permission denied"); without either, the first line alone.
std::string WithSecondLine(std::string first_line, const std::string& about, const std::string& why)
{
    if (about.empty() && why.empty())
        return first_line;
    first_line += '\n';
    first_line += about;
    if (!about.empty() && !why.empty())
        first_line += ": ";
    first_line += why;
    return first_line;
}

} // namespace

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

std::string FailureText(const THttpFailure& failure, TDisplayLanguage language)
{
    const std::string status = failure.reasonPhrase.empty()
        ? std::to_string(failure.status)
        : std::to_string(failure.status) + " " + failure.reasonPhrase;
    return Filled(RowIn(kFailures, failure.kind, &TFailureRow::kind).words.In(language),
        {
            {"%host", failure.host},
            {"%seconds", std::to_string(kRequestTimeoutMilliseconds / 1000)},
            {"%status", status},
        });
}

std::string NameForMessage(std::string_view name)
{
    constexpr std::size_t kMaxShown = 120;
    std::string shown;
    for (std::size_t at = 0; at < name.size();) {
        if (shown.size() >= kMaxShown)
            return shown + "...";
        const unsigned char c = static_cast<unsigned char>(name[at]);
        if (c >= 0x20 && c < 0x7f) {
            shown += name[at++];
        } else if (const std::size_t length = c >= 0x80 ? FirstUtf8Sequence(name.substr(at)).length : 0; length > 0) {
            shown.append(name.substr(at, length));
            at += length;
        } else {
            shown += '?';
            ++at;
        }
    }
    return shown;
}

std::string SizeText(std::uint64_t bytes)
{
    static constexpr std::array<const char*, 4> kUnits{"bytes", "KB", "MB", "GB"};
    std::size_t unit = 0;
    while (unit + 1 < kUnits.size() && bytes >= 1024 && bytes % 1024 == 0) {
        bytes /= 1024;
        ++unit;
    }
    return std::to_string(bytes) + " " + kUnits[unit];
}

std::string MessageText(const TMessage& message, TDisplayLanguage language)
{
    const std::string at = std::to_string(message.at);
    std::string about = NameForMessage(message.about);
    if (about.empty() && message.aboutPart != TIndexPart::None)
        about = Filled((message.aboutPart == TIndexPart::Entry ? kEntryAt : kFileAt).In(language),
            {{"%at", std::to_string(message.aboutAt)}});
    const std::string where
        = Filled((about.empty() ? kWhereAt : kWhereIn).In(language), {{"%about", about}, {"%at", at}});
    const std::string first_line = Filled(RowIn(kMessages, message.id, &TMessageRow::id).words.In(language),
        {
            {"%member", NameForMessage(message.member)},
            {"%size", SizeText(message.size)},
            {"%about", about},
            {"%where", where},
        });
    // A file message names its file and the reason, a service message its address and the
    // cause, on the same second line. The program's own reason is put in words here; the
    // system's own words stay as the system gave them.
    const TFileError& file = message.file;
    if (!file.path.empty() || !file.reason.empty()) {
        const std::optional<TFileRefusal> refusal = RefusalIn(file.reason);
        return WithSecondLine(first_line, file.path, refusal ? RefusalText(*refusal, language) : file.reason);
    }
    return WithSecondLine(first_line, message.failure.address, FailureText(message.failure, language));
}

std::string OwnText(TOwnText text, TDisplayLanguage language, TTextValues values)
{
    return Filled(RowIn(kOwnTexts, text, &TOwnTextRow::text).words.In(language), values);
}

std::vector<TTableRow> EveryTableRow()
{
    std::vector<TTableRow> rows;
    const auto add = [&rows](const TWords& words) { rows.push_back({words.english, words.german, words.czech}); };
    for (const auto& row : kMessages)
        add(row.words);
    for (const TWords& words : {kWhereAt, kWhereIn, kEntryAt, kFileAt})
        add(words);
    for (const auto& row : kStatuses)
        add(row.words);
    for (const auto& row : kRefusals)
        add(row.words);
    for (const auto& row : kFailures)
        add(row.words);
    for (const auto& row : kOwnTexts)
        add(row.words);
    return rows;
}

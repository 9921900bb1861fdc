// The message table's German and Czech columns: every message and every cause has its words in
// each language, placeholders filled as in English, and English stays the English of the
// table whatever column is asked for.
#include "app/common/message_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

namespace {

const std::vector<THttpFailureKind> kCauses = {THttpFailureKind::NotHttpAddress, THttpFailureKind::HostNotFound,
    THttpFailureKind::ConnectionRefused, THttpFailureKind::ConnectionFailed, THttpFailureKind::NoAnswer,
    THttpFailureKind::BrokenReply, THttpFailureKind::TooManyRelocations, THttpFailureKind::InsecureRelocation,
    THttpFailureKind::ReplyNotKept, THttpFailureKind::Aborted, THttpFailureKind::CertificateUntrusted,
    THttpFailureKind::CertificateWrongHost, THttpFailureKind::CertificateExpired, THttpFailureKind::TlsFailed};

THttpFailure Failure(THttpFailureKind kind)
{
    THttpFailure failure;
    failure.kind = kind;
    failure.address = "http://ratings.example/api.php";
    failure.host = "ratings.example";
    return failure;
}

class MessageLanguagesTest : public testing::TestWithParam<TDisplayLanguage> { };

TEST_P(MessageLanguagesTest, EveryCauseHasItsOwnWordsWithThePlaceholdersFilled)
{
    for (const THttpFailureKind kind : kCauses) {
        SCOPED_TRACE(static_cast<int>(kind));
        const std::string english = FailureText(Failure(kind));
        const std::string translated = FailureText(Failure(kind), GetParam());
        EXPECT_FALSE(translated.empty());
        EXPECT_NE(translated, english);
        EXPECT_EQ(translated.find('%'), std::string::npos) << translated;
        if (english.find("ratings.example") != std::string::npos)
            EXPECT_NE(translated.find("ratings.example"), std::string::npos) << translated;
        if (english.find("30") != std::string::npos)
            EXPECT_NE(translated.find("30"), std::string::npos) << translated;
    }
    THttpFailure status = Failure(THttpFailureKind::HttpStatus);
    status.status = 500;
    status.reasonPhrase = "Internal Server Error";
    // The service's own status line is quoted as it came.
    EXPECT_EQ(FailureText(status, GetParam()), "HTTP 500 Internal Server Error");
    EXPECT_EQ(FailureText(Failure(THttpFailureKind::None), GetParam()), "");
}

TEST_P(MessageLanguagesTest, EveryMessageHasItsOwnFirstLineAndTheSameSecondLine)
{
    for (const TMessageId id : {TMessageId::RatingsNotFetched, TMessageId::SiteNotReached}) {
        SCOPED_TRACE(static_cast<int>(id));
        TMessage message{id};
        message.failure = Failure(THttpFailureKind::ConnectionRefused);
        const std::string english = MessageText(message);
        const std::string translated = MessageText(message, GetParam());
        const std::string firstLine = translated.substr(0, translated.find('\n'));
        EXPECT_NE(firstLine, english.substr(0, english.find('\n')));
        // The second line names the address first, as in English, then the cause in the language.
        EXPECT_EQ(translated.substr(firstLine.size()),
            "\nhttp://ratings.example/api.php: " + FailureText(message.failure, GetParam()));
        EXPECT_EQ(MessageIcon(id), TMessageIcon::Warning);
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, MessageLanguagesTest,
    testing::Values(TDisplayLanguage::German, TDisplayLanguage::Czech),
    [](const testing::TestParamInfo<TDisplayLanguage>& info) {
        return info.param == TDisplayLanguage::German ? std::string("German") : std::string("Czech");
    });

TEST(MessageLanguagesTest, EnglishIsTheTablesEnglish)
{
    TMessage message{TMessageId::RatingsNotFetched};
    EXPECT_EQ(MessageText(message, TDisplayLanguage::English),
        "Failed to get ratings data from the web site. Please try again.");
    EXPECT_EQ(MessageText(message, TDisplayLanguage::German),
        "Die Bewertungen konnten nicht von der Website geholt werden. Bitte versuche es noch einmal.");
    EXPECT_EQ(MessageText(message, TDisplayLanguage::Czech),
        "Hodnocení se nepodařilo získat z webu. Zkuste to prosím znovu.");
}

// The placeholders of `words`, "%member", "%size", ..., in the order they stand.
std::vector<std::string> PlaceholdersIn(std::string_view words)
{
    std::vector<std::string> placeholders;
    for (std::size_t at = words.find('%'); at != std::string_view::npos; at = words.find('%', at + 1)) {
        std::size_t end = at + 1;
        while (end < words.size() && std::islower(static_cast<unsigned char>(words[end])) != 0)
            ++end;
        placeholders.emplace_back(words.substr(at, end - at));
    }
    std::sort(placeholders.begin(), placeholders.end());
    return placeholders;
}

// A row without its German or Czech would show English to a German or Czech user; a row that
// lost a placeholder would drop the member, the host or the count it names.
TEST(MessageTableTest, EveryRowHasItsGermanAndCzechWithTheSamePlaceholders)
{
    const std::vector<TTableRow> rows = EveryTableRow();
    ASSERT_FALSE(rows.empty());
    for (const TTableRow& row : rows) {
        // The cause of a request that did not fail has no words in any language.
        if (row.english.empty()) {
            EXPECT_TRUE(row.german.empty() && row.czech.empty());
            continue;
        }
        SCOPED_TRACE(std::string(row.english));
        EXPECT_FALSE(row.german.empty());
        EXPECT_FALSE(row.czech.empty());
        EXPECT_EQ(PlaceholdersIn(row.german), PlaceholdersIn(row.english)) << row.german;
        EXPECT_EQ(PlaceholdersIn(row.czech), PlaceholdersIn(row.english)) << row.czech;
    }
}

// tavorine-cli's own lines and the drop refusal: the counts go into every language's words,
// and English is what scripts have always read.
TEST(MessageTableTest, TheFrontEndsOwnTextsFillTheirCounts)
{
    const TTextValues progress = {{"%batches", "40"}, {"%batch", "3"}, {"%rated", "500"}};
    EXPECT_EQ(OwnText(TOwnText::SendingProgress, TDisplayLanguage::English, progress),
        "Sending batch 3 of 40, 500 caches rated so far");
    EXPECT_EQ(OwnText(TOwnText::SendingProgress, TDisplayLanguage::German, progress),
        "Sende Gruppe 3 von 40, bisher 500 Caches bewertet");
    EXPECT_EQ(OwnText(TOwnText::SendingProgress, TDisplayLanguage::Czech, progress),
        "Odesílání dávky 3 z 40, zatím keší s hodnocením: 500");
    EXPECT_EQ(OwnText(TOwnText::FileFailed, TDisplayLanguage::German, {{"%why", "Grund"}}), "fehlgeschlagen: Grund");
    EXPECT_EQ(OwnText(TOwnText::DropOfSeveralFolders), "Drop one file, one folder, or files of one folder");
    EXPECT_EQ(OwnText(TOwnText::DropOfSeveralFolders, TDisplayLanguage::Czech),
        "Přetáhněte jeden soubor, jednu složku nebo soubory z jedné složky");
    EXPECT_EQ(OwnText(TOwnText::WaypointsCaption, TDisplayLanguage::German), "Wegpunkte: ");
}

// An index entry or file without a code or name is named by the byte its block begins at, in
// the language's words; the program's own reason for refusing a file comes in them too.
TEST(MessageTableTest, WhereAGgzFaultLiesAndWhyAFileIsRefusedInEachLanguage)
{
    TMessage unnamed(TMessageId::GgzEntryCodeMissing);
    unnamed.aboutPart = TIndexPart::Entry;
    unnamed.aboutAt = 89;
    unnamed.at = 120;
    EXPECT_EQ(MessageText(unnamed, TDisplayLanguage::German),
        "Die GGZ-Datei lässt sich nicht öffnen: ein Cache ihres Index hat keinen Code, in dem Eintrag bei Byte 89, "
        "bei Byte 120");
    EXPECT_EQ(MessageText(unnamed, TDisplayLanguage::Czech),
        "Soubor GGZ nelze otevřít: keš v jeho indexu nemá kód, v položce na bajtu 89, na bajtu 120");
    TMessage file(TMessageId::GgzFileUnnamed);
    file.aboutPart = TIndexPart::File;
    file.aboutAt = 45;
    file.at = 70;
    EXPECT_EQ(MessageText(file, TDisplayLanguage::Czech),
        "Soubor GGZ nelze otevřít: soubor v jeho indexu nemá název, v souboru na bajtu 45, na bajtu 70");
    EXPECT_EQ(MessageText(TMessage(TMessageId::GpxNotOpened,
                              TFileError{"/media/gps", std::string(ReasonFor(TFileRefusal::IsFolder))}),
                  TDisplayLanguage::German),
        "Die GPX-Datei lässt sich nicht öffnen\n/media/gps: Das ist ein Ordner, keine Datei");
    EXPECT_EQ(StatusText(TStatusId::SendingData, TDisplayLanguage::Czech), "Odesílání dat na web...");
}

} // namespace

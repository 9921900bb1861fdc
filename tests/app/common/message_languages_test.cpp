// The message table's German and Czech columns: every message and every cause has its words in
// each language, placeholders filled as in English, and English stays the English of the
// table whatever column is asked for.
#include "app/common/message_text.h"

#include <gtest/gtest.h>

#include <string>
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

} // namespace

// The words of the messages that the ratings job names by id: each cause of a failed request in
// the user's words, and the second line that gives the address and the cause.
#include "app/common/message_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string kAddress = "http://ratings.example/api.php";

struct TCauseCase {
    const char* name;
    THttpFailure failure;
    std::string words;
};

THttpFailure Failure(THttpFailureKind kind, std::string host = {}, int status = 0, std::string reasonPhrase = {})
{
    THttpFailure failure;
    failure.kind = kind;
    failure.address = kAddress;
    failure.host = std::move(host);
    failure.status = status;
    failure.reasonPhrase = std::move(reasonPhrase);
    return failure;
}

class CauseWordsTest : public testing::TestWithParam<TCauseCase> { };

TEST_P(CauseWordsTest, EachCauseHasItsWords)
{
    EXPECT_EQ(FailureText(GetParam().failure), GetParam().words);
}

INSTANTIATE_TEST_SUITE_P(Causes, CauseWordsTest,
    testing::Values(TCauseCase{"Refused", Failure(THttpFailureKind::ConnectionRefused), "Connection refused"},
        TCauseCase{"HostNotFound", Failure(THttpFailureKind::HostNotFound), "Host not found"},
        TCauseCase{"Status500", Failure(THttpFailureKind::HttpStatus, {}, 500, "Internal Server Error"),
            "HTTP 500 Internal Server Error"},
        TCauseCase{"StatusWithoutPhrase", Failure(THttpFailureKind::HttpStatus, {}, 503), "HTTP 503"},
        TCauseCase{"NoAnswer", Failure(THttpFailureKind::NoAnswer), "No answer in 30 seconds"},
        TCauseCase{"NotHttp", Failure(THttpFailureKind::NotHttpAddress), "Not an http address"},
        TCauseCase{"Untrusted", Failure(THttpFailureKind::CertificateUntrusted, "ratings.example"),
            "The certificate of ratings.example is not trusted"},
        TCauseCase{"WrongHost", Failure(THttpFailureKind::CertificateWrongHost, "ratings.example"),
            "The certificate of ratings.example is for another host"},
        TCauseCase{"Expired", Failure(THttpFailureKind::CertificateExpired, "ratings.example"),
            "The certificate of ratings.example has expired"},
        TCauseCase{"ConnectionFailed", Failure(THttpFailureKind::ConnectionFailed), "No connection to the service"},
        TCauseCase{
            "BrokenReply", Failure(THttpFailureKind::BrokenReply), "The answer was not one the program understands"},
        TCauseCase{"Relocations", Failure(THttpFailureKind::TooManyRelocations), "Too many redirections"},
        TCauseCase{
            "InsecureRelocation", Failure(THttpFailureKind::InsecureRelocation), "Redirected from https to plain http"},
        TCauseCase{"NotKept", Failure(THttpFailureKind::ReplyNotKept), "The answer could not be kept"},
        TCauseCase{"TlsFailed", Failure(THttpFailureKind::TlsFailed, "ratings.example"),
            "No secure connection to ratings.example"},
        TCauseCase{"NoFailure", Failure(THttpFailureKind::None), ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Every kind of failure has words but None: a new kind without a row would say nothing.
TEST(MessageTextTest, EveryFailureKindHasWords)
{
    for (int kind = static_cast<int>(THttpFailureKind::None) + 1; kind <= static_cast<int>(THttpFailureKind::TlsFailed);
         ++kind)
        EXPECT_NE(FailureText(Failure(static_cast<THttpFailureKind>(kind), "host")), "") << "kind " << kind;
}

TEST(MessageTextTest, TheFailureMessageKeepsItsFirstLineAndNamesAddressAndCause)
{
    EXPECT_EQ(MessageText(TMessage(TMessageId::RatingsNotFetched, Failure(THttpFailureKind::ConnectionRefused))),
        "Failed to get ratings data from the web site. Please try again.\n" + kAddress + ": Connection refused");
    EXPECT_EQ(MessageText(TMessage(TMessageId::SiteNotReached, Failure(THttpFailureKind::NoAnswer))),
        "Failed to connect to site.\n" + kAddress + ": No answer in 30 seconds");
    EXPECT_EQ(MessageIcon(TMessageId::RatingsNotFetched), TMessageIcon::Warning);
    EXPECT_EQ(MessageIcon(TMessageId::SiteNotReached), TMessageIcon::Warning);
}

// A file message gives the file and the reason on its second line.
TEST(MessageTextTest, AFileMessageNamesTheFileAndTheReason)
{
    EXPECT_EQ(MessageText(TMessage(TMessageId::GpxNotOpened, TFileError{"/home/me/caches.gpx", "Permission denied"})),
        "Unable to open GPX file\n/home/me/caches.gpx: Permission denied");
    EXPECT_EQ(MessageText(TMessage(TMessageId::GpxNotOpened, TFileError{"", ""})), "Unable to open GPX file");
    EXPECT_EQ(MessageIcon(TMessageId::NoRatings), TMessageIcon::Information);
    EXPECT_EQ(MessageIcon(TMessageId::GpxUpdated), TMessageIcon::Information);
    EXPECT_EQ(MessageIcon(TMessageId::NoWaypoints), TMessageIcon::Warning);
}

TEST(MessageTextTest, WithoutAddressOrCauseTheFirstLineStandsAlone)
{
    EXPECT_EQ(MessageText(TMessage(TMessageId::SiteNotReached)), "Failed to connect to site.");
    THttpFailure addressOnly;
    addressOnly.address = kAddress;
    EXPECT_EQ(
        MessageText(TMessage(TMessageId::SiteNotReached, addressOnly)), "Failed to connect to site.\n" + kAddress);
}

} // namespace

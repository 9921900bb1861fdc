// The exchange on its own, against a scripted client: which requests go out, how their outcomes
// reach the user, and what of each reply is read. No socket and no file is involved.
#include "core/exchange.h"
#include "core/http_cli.h"
#include "core/waypoints.h"

#include "tests/support/fake_http_cli.h"
#include "tests/support/recording_messenger.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

const std::string kFailed = "Failed to get ratings data from the web site. Please try again.";
// Given to the exchange in Fetch and compared with the URLs the client records, so both sides stay
// equal when it changes.
const std::string kAddress = "http://ratings.tavorine.example/api.php";

// One scripted request: whether Post succeeds, and the reply it keeps (none: the run's last
// reply stays the one to read).
// GC0001, GC0002, ...: the n-th waypoint of the file.
std::string Code(int n)
{
    char code[16];
    std::snprintf(code, sizeof code, "GC%04d", n);
    return code;
}

class ExchangeTest : public testing::Test {
protected:
    // The reply comes in small pieces, so that the exchange's reading across pieces is exercised.
    ExchangeTest() { http.pieceSize = 3; }

    void AddWaypoints(int count)
    {
        for (int n = 1; n <= count; ++n)
            waypoints.AddWaypoint(Code(n));
    }
    void Fetch()
    {
        TRatingsExchange exchange(
            http, kAddress, messenger, [this](const TSendingProgress& progress) { progressShown.push_back(progress); });
        waypoints.FetchRatings(exchange, &cancel);
    }
    // The one failure message of a run, with the address and the cause on its second line.
    static std::vector<TRecordingMessenger::TMessage> Failure(const std::string& cause)
    {
        return {{kFailed + "\n" + kAddress + cause, TMessageIcon::Warning}};
    }

    std::vector<TSendingProgress> progressShown;

    TFakeHttpCli http;
    TRecordingMessenger messenger;
    TWaypoints waypoints;
    unsigned char cancel = 0;
};

TEST_F(ExchangeTest, PostsToTheServiceAndAppliesTheFirstLineOfTheReply)
{
    AddWaypoints(3);
    // Four cases in one reply: a plain rating, one of 30 characters that is kept to 20, a code
    // that is not in the list, and a rating on the second line, which must stay unread.
    http.script = {{true, ":GC0001=4.5:GC0003=" + std::string(30, '9') + ":GC9999=1\r\n:GC0002=5"}};
    Fetch();
    EXPECT_EQ(http.urls, std::vector<std::string>{kAddress});
    EXPECT_EQ(http.bodies, std::vector<std::string>{"waypoints=:GC0003:GC0002:GC0001"});
    EXPECT_EQ(waypoints.FindRating("GC0001"), "4.5");
    EXPECT_EQ(waypoints.FindRating("GC0003"), std::string(20, '9'));
    EXPECT_EQ(waypoints.FindRating("GC0002"), "");
    EXPECT_TRUE(messenger.messages.empty());
}

struct TBatchCase {
    int names;
    std::vector<int> batches;
};

class BatchTest : public ExchangeTest, public testing::WithParamInterface<TBatchCase> { };

TEST_P(BatchTest, SendsTheNamesNewestFirstIn250s)
{
    AddWaypoints(GetParam().names);
    Fetch();
    std::vector<int> sizes;
    std::string names;
    for (const std::string& body : http.bodies) {
        ASSERT_EQ(body.rfind("waypoints=", 0), 0u) << body;
        // "waypoints=" takes 10 characters and each name, such as ":GC0001", takes 7, so a full
        // body of 1760 characters gives 250. This holds only while codes have four digits.
        sizes.push_back(static_cast<int>((body.size() - 10) / 7));
        names += body.substr(10);
    }
    EXPECT_EQ(sizes, GetParam().batches);
    std::string expected;
    for (int n = GetParam().names; n >= 1; --n)
        expected += ":" + Code(n);
    EXPECT_EQ(names, expected);
    EXPECT_EQ(waypoints.postdata(), http.bodies.back());
}

// The counts sit on both sides of the limit: 250 must not bring an empty second batch, and 251
// must send the one name left over.
INSTANTIATE_TEST_SUITE_P(Counts, BatchTest,
    testing::Values(TBatchCase{1, {1}}, TBatchCase{250, {250}}, TBatchCase{251, {250, 1}}, TBatchCase{500, {250, 250}},
        TBatchCase{751, {250, 250, 250, 1}}));

TEST_F(ExchangeTest, AnEmptyListSendsNothingAndKeepsTheLastBody)
{
    AddWaypoints(1);
    Fetch();
    waypoints.Clear();
    Fetch();
    EXPECT_EQ(http.bodies.size(), 1u);
    EXPECT_EQ(waypoints.postdata(), "waypoints=:GC0001");
}

TEST_F(ExchangeTest, AFailedBatchWarnsClosesTheReplyAndTheOthersAreStillSent)
{
    AddWaypoints(750);
    http.script = {{false, ":GC0700=1"}, {true, ":GC0300=4"}, {true, ":GC0001=2"}};
    Fetch();
    EXPECT_EQ(http.bodies.size(), 3u);
    EXPECT_EQ(messenger.messages, Failure(": Connection refused"));
    EXPECT_EQ(http.docEnds, 1);
    EXPECT_EQ(http.reads, 2);
    EXPECT_EQ(waypoints.FindRating("GC0700"), "");
    EXPECT_EQ(waypoints.FindRating("GC0300"), "4");
    EXPECT_EQ(waypoints.FindRating("GC0001"), "2");
}

TEST_F(ExchangeTest, AServiceThatIsDownFailsEveryBatchAndSaysSoOnce)
{
    AddWaypoints(10000);
    http.script = {{false, std::nullopt, THttpFailureKind::HostNotFound}};
    Fetch();
    EXPECT_EQ(http.bodies.size(), 40u);
    EXPECT_EQ(messenger.messages, Failure(": Host not found"));
    EXPECT_EQ(http.reads, 0);
    EXPECT_EQ(http.docEnds, 40);
    ASSERT_FALSE(progressShown.empty());
    EXPECT_EQ(progressShown.back().failed, 40);
    EXPECT_EQ(progressShown.back().sent, 40);
}

// Only the first failure of the run is shown, whichever batch it comes on; the later ones are
// counted.
TEST_F(ExchangeTest, ALaterFailureIsShownWhenTheFirstBatchesWentThrough)
{
    AddWaypoints(1000);
    http.script = {{true, ":GC1000=3"}, {false, std::nullopt, THttpFailureKind::NoAnswer}, {true, std::nullopt},
        {false, std::nullopt, THttpFailureKind::ConnectionRefused}};
    Fetch();
    EXPECT_EQ(http.bodies.size(), 4u);
    EXPECT_EQ(messenger.messages, Failure(": No answer in 30 seconds"));
    EXPECT_EQ(progressShown.back().failed, 2);
}

// A client that cannot say why still gives the address the batch went to.
TEST_F(ExchangeTest, AFailureWithoutACauseNamesTheAddress)
{
    AddWaypoints(1);
    http.script = {{false, std::nullopt, THttpFailureKind::None}};
    Fetch();
    EXPECT_EQ(messenger.messages, Failure(""));
}

TEST_F(ExchangeTest, ProgressIsToldBeforeTheFirstBatchAndAfterEach)
{
    AddWaypoints(600);
    http.script = {{true, ":GC0600=1:GC0599=2"}, {false, std::nullopt}, {true, ":GC0001=5"}};
    Fetch();
    std::vector<std::vector<int>> told;
    for (const TSendingProgress& progress : progressShown)
        told.push_back({progress.sent, progress.batches, progress.rated, progress.failed});
    EXPECT_EQ(told, (std::vector<std::vector<int>>{{0, 3, 0, 0}, {1, 3, 2, 0}, {2, 3, 2, 1}, {3, 3, 3, 1}}));
}

TEST_F(ExchangeTest, AReplyWithoutBodyReadsTheRunsEarlierReplyAgain)
{
    AddWaypoints(300);
    http.script = {{true, ":GC0001=5"}, {true, std::nullopt}};
    int posts = 0;
    // Unrated again between the batches: only reading the first reply again rates it.
    http.duringPost = [&] {
        if (++posts == 2)
            waypoints.SetRating("GC0001", "");
    };
    Fetch();
    EXPECT_EQ(http.bodies.size(), 2u);
    EXPECT_EQ(waypoints.FindRating("GC0001"), "5");
    EXPECT_TRUE(messenger.messages.empty());
}

TEST_F(ExchangeTest, NoReplyKeptInTheRunAppliesNothingAndSaysNothing)
{
    AddWaypoints(2);
    // Here ReadReply returns false after a successful post; the exchange must not take that for a
    // failed batch and warn.
    http.script = {{true, std::nullopt}};
    Fetch();
    EXPECT_EQ(waypoints.GetRatedCount(), 0);
    EXPECT_TRUE(messenger.messages.empty());
}

TEST_F(ExchangeTest, OnlyTheFirstLineCountsEvenWhenItIsEmpty)
{
    AddWaypoints(1);
    http.script = {{true, "\r\n:GC0001=1"}};
    Fetch();
    EXPECT_EQ(waypoints.GetRatedCount(), 0);
}

TEST_F(ExchangeTest, ACancelDuringAFailedBatchEndsTheSendingSilently)
{
    AddWaypoints(600);
    http.script = {{false, std::nullopt}};
    http.duringPost = [this] { cancel = 1; };
    Fetch();
    EXPECT_EQ(http.bodies.size(), 1u);
    EXPECT_TRUE(messenger.messages.empty());
    EXPECT_EQ(http.docEnds, 0);
}

TEST_F(ExchangeTest, ACancelWhileAReplyArrivesLeavesItUnread)
{
    AddWaypoints(600);
    http.script = {{true, ":GC0600=1"}};
    http.duringPost = [this] { cancel = 1; };
    Fetch();
    EXPECT_EQ(http.bodies.size(), 1u);
    EXPECT_EQ(http.reads, 0);
    EXPECT_TRUE(messenger.messages.empty());
    EXPECT_EQ(waypoints.GetRatedCount(), 0);
}

} // namespace

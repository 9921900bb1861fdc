// The exchange as the program runs it: TWaypoints posts through the reply file to our HTTP
// client, which talks to a scripted service on 127.0.0.1 and writes each reply into the reply
// file, in a folder of the run's own. The current folder is never written or read.
#include "core/exchange.h"
#include "core/http_cli.h"
#include "core/waypoints.h"

#include "service/transports/qt_http_cli.h"
#include "service/reply_file.h"
#include "tests/support/file_contents.h"
#include "tests/support/recording_messenger.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/scripted_rating_service.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string kFailed = "Failed to get ratings data from the web site. Please try again.";

std::string Ok(const std::string& body)
{
    return "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n" + body;
}

// GC0001, GC0002, ...: the n-th waypoint of the file.
std::string Code(int n)
{
    char code[16];
    std::snprintf(code, sizeof code, "GC%04d", n);
    return code;
}

// The request bodies for a file of `count` waypoints: newest first, 250 to a batch.
std::vector<std::string> ExpectedBodies(int count)
{
    std::vector<std::string> bodies;
    for (int n = count, inBatch = 0; n >= 1; --n) {
        if (inBatch == 0)
            bodies.emplace_back("waypoints=");
        bodies.back() += ":" + Code(n);
        inBatch = (inBatch + 1) % 250;
    }
    return bodies;
}

// Counts the requests that go through it.
class TCountingClient final : public TForwardingHttpCli {
public:
    TCountingClient(THttpCli& client, int& posts) : TForwardingHttpCli(client), posts_(posts) { }
    bool Post(const std::string& url, const std::string& body) override
    {
        ++posts_;
        return TForwardingHttpCli::Post(url, body);
    }

private:
    int& posts_;
};

class ExchangeTest : public testing::Test {
protected:
    ExchangeTest() { BindReplyFile(http, replyFile); }
    ~ExchangeTest() override
    {
        EXPECT_EQ(fs::directory_iterator(folder.path()), fs::directory_iterator()) << "the current folder was written";
    }

    void AddWaypoints(int count)
    {
        for (int n = 1; n <= count; ++n)
            waypoints.AddWaypoint(Code(n));
    }
    void Fetch() { Fetch(replyFile, serviceUrl); }
    void Fetch(THttpCli& client, const std::string& address)
    {
        TRatingsExchange exchange(client, address, messenger);
        waypoints.FetchRatings(exchange, &cancel);
        failedBatches = exchange.Progress().failed;
        fetchedFrom = address;
    }
    // A reply as this run keeps it.
    std::string Kept(const std::string& name) const { return ReadBytes(fs::path(replyFile.RunFolder()) / name); }
    std::vector<std::string> Bodies() const
    {
        std::vector<std::string> bodies;
        for (const TRatingRequest& request : server.Requests())
            bodies.push_back(request.body);
        return bodies;
    }
    // `count` batches failed, and the run said so once: the failure message, then the address
    // the batch went to and, where the client could name it, the cause.
    void ExpectFailures(int count) const
    {
        EXPECT_EQ(failedBatches, count);
        ASSERT_EQ(messenger.messages.size(), 1u);
        const auto& [text, icon] = messenger.messages.front();
        EXPECT_EQ(text.substr(0, text.find('\n')), kFailed);
        EXPECT_EQ(text.substr(text.find('\n') + 1, fetchedFrom.size()), fetchedFrom);
        EXPECT_EQ(icon, TMessageIcon::Warning);
    }

    int failedBatches = 0;
    std::string fetchedFrom;

    TScratchFolder folder{kAsCurrentFolder};
    TScratchFolder temporary;
    TScriptedRatingService server;
    std::string serviceUrl = server.Url();
    TQtHttpCli http;
    TReplyFile replyFile{http, temporary.path().string()};
    TRecordingMessenger messenger;
    TWaypoints waypoints;
    unsigned char cancel = 0;
};

TEST_F(ExchangeTest, AppliesTheRatingsOfTheReplysFirstLine)
{
    AddWaypoints(3);
    server.Add(Ok(":GC0001=4.5:GC0003=" + std::string(30, '9') + ":GC9999=1\r\n:GC0002=5"));
    Fetch();
    EXPECT_EQ(Bodies(), std::vector<std::string>{"waypoints=:GC0003:GC0002:GC0001"});
    EXPECT_EQ(waypoints.FindRating("GC0001"), "4.5");
    EXPECT_EQ(waypoints.FindRating("GC0003"), std::string(20, '9'));
    EXPECT_EQ(waypoints.FindRating("GC0002"), "");
    EXPECT_TRUE(messenger.messages.empty());
    EXPECT_EQ(Kept("api.php"), ":GC0001=4.5:GC0003=" + std::string(30, '9') + ":GC9999=1\r\n:GC0002=5");
}

class BatchTest : public ExchangeTest, public testing::WithParamInterface<int> { };

TEST_P(BatchTest, SendsTheNamesNewestFirstIn250s)
{
    const int count = GetParam();
    AddWaypoints(count);
    server.Add(TScript{Ok(":GC0001=4"), 4096});
    Fetch();
    EXPECT_EQ(Bodies(), ExpectedBodies(count));
    EXPECT_EQ(waypoints.postdata(), ExpectedBodies(count).back());
    EXPECT_EQ(waypoints.FindRating("GC0001"), "4");
    EXPECT_TRUE(messenger.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Counts, BatchTest, testing::Values(1, 250, 251, 500));

TEST_F(ExchangeTest, AnEmptyListSendsNothingAndKeepsTheLastBody)
{
    AddWaypoints(1);
    server.Add(Ok(""));
    Fetch();
    waypoints.Clear();
    Fetch();
    EXPECT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(waypoints.postdata(), "waypoints=:GC0001");
}

TEST_F(ExchangeTest, AFailedBatchWarnsOnceAndTheOthersAreStillSent)
{
    AddWaypoints(750);
    server.Add(TScript{"HTTP/1.0 500 Internal Server Error\r\nContent-Length: 9\r\n\r\n:GC0700=1", 4096});
    server.Add(TScript{Ok(":GC0300=4"), 4096});
    server.Add(TScript{Ok(":GC0001=2"), 4096});
    Fetch();
    EXPECT_EQ(server.Requests().size(), 3u);
    ExpectFailures(1);
    EXPECT_EQ(waypoints.FindRating("GC0700"), "");
    EXPECT_EQ(waypoints.FindRating("GC0300"), "4");
    EXPECT_EQ(waypoints.FindRating("GC0001"), "2");
}

class ClientErrorTest : public ExchangeTest, public testing::WithParamInterface<int> { };

TEST_P(ClientErrorTest, IsReadLikeAnyOtherReply)
{
    AddWaypoints(1);
    server.Add(TScript{"HTTP/1.0 " + std::to_string(GetParam()) + " Denied\r\n\r\n:GC0001=3", 4096});
    Fetch();
    EXPECT_TRUE(messenger.messages.empty());
    EXPECT_EQ(waypoints.FindRating("GC0001"), "3");
}

INSTANTIATE_TEST_SUITE_P(Statuses, ClientErrorTest, testing::Values(400, 401));

TEST_F(ExchangeTest, AReplyWithoutBodyReadsTheRunsEarlierReplyAgain)
{
    AddWaypoints(300);
    server.Add(TScript{Ok(":GC0001=5"), 4096});
    server.Add("HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n");
    // Unrated again between the batches: only reading the first reply again rates it.
    server.onRequest = [this](const TRatingRequest& request) {
        if (request.index == 1)
            waypoints.SetRating("GC0001", "");
    };
    Fetch();
    EXPECT_EQ(server.Requests().size(), 2u);
    EXPECT_EQ(waypoints.FindRating("GC0001"), "5");
    EXPECT_TRUE(messenger.messages.empty());
}

// A reply file of an earlier run, or of another program, in the current folder or anywhere
// else, is no reply of this run.
TEST_F(ExchangeTest, AReplyWithoutBodyAndNoEarlierReplyInTheRunAppliesNothing)
{
    TScratchFolder elsewhere;
    WriteBytes(elsewhere / "api.php", ":GC0001=5\r\n");
    const fs::path previous = fs::current_path();
    fs::current_path(elsewhere.path());
    AddWaypoints(2);
    server.Add("HTTP/1.0 200 OK\r\n\r\n");
    Fetch();
    fs::current_path(previous);
    EXPECT_EQ(waypoints.GetRatedCount(), 0);
    EXPECT_TRUE(messenger.messages.empty());
    EXPECT_EQ(ReadBytes(elsewhere / "api.php"), ":GC0001=5\r\n");
    EXPECT_EQ(replyFile.RunFolder(), "");
}

TEST_F(ExchangeTest, OnlyTheFirstLineCountsEvenWhenItIsEmpty)
{
    AddWaypoints(1);
    server.Add(Ok("\r\n:GC0001=1"));
    Fetch();
    EXPECT_EQ(waypoints.GetRatedCount(), 0);
}

TEST_F(ExchangeTest, AChunkedReplyGivesItsRatings)
{
    AddWaypoints(2);
    server.Add("HTTP/1.1 200 OK\r\nTransfer-Encoding: "
               "chunked\r\n\r\n5\r\n:GC00\r\n8\r\n02=1:GC0\r\n7\r\n001=2.5\r\n0\r\n\r\n");
    Fetch();
    EXPECT_EQ(waypoints.FindRating("GC0002"), "1");
    EXPECT_EQ(waypoints.FindRating("GC0001"), "2.5");
}

TEST_F(ExchangeTest, AfterANewLocationTheReplyIsReadUnderItsName)
{
    AddWaypoints(1);
    server.Add("HTTP/1.0 302 Found\r\nLocation: /v2/ratings.txt\r\nContent-Length: 9\r\n\r\n:GC0001=1");
    server.Add(Ok(":GC0001=4"));
    Fetch();
    EXPECT_EQ(waypoints.FindRating("GC0001"), "4");
    // The body of the reply that named the new location is never read, and not kept.
    EXPECT_FALSE(fs::exists(fs::path(replyFile.RunFolder()) / "api.php"));
    EXPECT_EQ(Kept("ratings.txt"), ":GC0001=4");
}

TEST_F(ExchangeTest, ALoopOfNewLocationsFailsEachBatchAndSaysSoOnce)
{
    AddWaypoints(300);
    server.Add(TScript{"HTTP/1.0 302 Found\r\nLocation: /api.php\r\n\r\n", 4096});
    Fetch();
    EXPECT_EQ(server.Requests().size(), 22u);
    ExpectFailures(2);
}

TEST_F(ExchangeTest, CancelDuringTheFirstBatchEndsTheSendingSilently)
{
    AddWaypoints(600);
    server.Add(TScript{Ok(":GC0600=1"), 4096});
    server.onRequest = [this](const TRatingRequest&) {
        cancel = 1;
        http.Abort();
    };
    Fetch();
    EXPECT_EQ(server.Requests().size(), 1u);
    EXPECT_TRUE(messenger.messages.empty());
    EXPECT_EQ(waypoints.GetRatedCount(), 0);
}

TEST_F(ExchangeTest, ACancelThatComesWhileAReplyArrivesLeavesItUnread)
{
    AddWaypoints(600);
    server.Add(TScript{Ok(":GC0600=1"), 4096});
    server.onRequest = [this](const TRatingRequest&) { cancel = 1; };
    Fetch();
    EXPECT_EQ(server.Requests().size(), 1u);
    EXPECT_TRUE(messenger.messages.empty());
    EXPECT_EQ(waypoints.GetRatedCount(), 0);
}

// A service that is down fails every batch: the run says so once, and every batch is still tried.
TEST_F(ExchangeTest, AnUnreachableServiceShowsOneMessageForTheRun)
{
    AddWaypoints(2501);
    int posts = 0;
    TCountingClient counting(replyFile, posts);
    Fetch(counting, "http://127.0.0.1:" + std::to_string(UnusedPort()) + "/api.php");
    EXPECT_EQ(posts, 11);
    ExpectFailures(11);
    EXPECT_EQ(waypoints.GetRatedCount(), 0);
}

// Where no reply can be kept, none is read: each batch fails as a failed request does, and the
// sending goes on.
TEST_F(ExchangeTest, AReplyThatCannotBeKeptFailsItsBatchAndTheSendingGoesOn)
{
    // A temporary folder that is a file can hold no private folder.
    WriteBytes(temporary / "not-a-folder", "");
    TReplyFile nowhere(http, temporary / "not-a-folder");
    BindReplyFile(http, nowhere);
    AddWaypoints(300);
    server.Add(Ok(":GC0001=4:GC0300=4"));
    Fetch(nowhere, serviceUrl);
    EXPECT_EQ(server.Requests().size(), 2u);
    ExpectFailures(2);
    EXPECT_EQ(waypoints.GetRatedCount(), 0);
    EXPECT_EQ(nowhere.RunFolder(), "");
}

TEST_F(ExchangeTest, AReplyWhoseFirstLineIsEmptyAppliesNothing)
{
    AddWaypoints(300);
    server.Add(Ok(std::string("\0:GC0001=4:GC0300=4", 19)));
    Fetch();
    EXPECT_EQ(server.Requests().size(), 2u);
    EXPECT_TRUE(messenger.messages.empty());
    EXPECT_EQ(waypoints.GetRatedCount(), 0);
}

// Only the first line is read: a reply past the bound whose first line came whole keeps that
// line, stops storing after it and gives its ratings; one whose first line does not end within
// the bound is no reply of the rating service, and its batch fails rather than fill the disk.
TEST_F(ExchangeTest, AReplyPastTheBoundKeepsAWholeFirstLineOnly)
{
    AddWaypoints(300);
    const std::string trailer(static_cast<std::size_t>(TReplyFile::kMaxReplyBytes), 'x');
    server.Add(TScript{Ok(":GC0300=4:GC0299=3\r\n" + trailer), 1 << 20});
    server.Add(TScript{Ok(":GC0001=2:" + trailer), 1 << 20});
    Fetch();
    EXPECT_EQ(server.Requests().size(), 2u);
    ExpectFailures(1);
    EXPECT_EQ(waypoints.FindRating("GC0300"), "4");
    EXPECT_EQ(waypoints.FindRating("GC0299"), "3");
    EXPECT_EQ(waypoints.FindRating("GC0001"), "");
    // The failed reply went; nothing past the bound was ever kept.
    EXPECT_TRUE(fs::is_empty(replyFile.RunFolder()));
}

TEST_F(ExchangeTest, TheRunsFolderGoesWhenTheRunEnds)
{
    AddWaypoints(1);
    server.Add(Ok(":GC0001=4"));
    Fetch();
    const fs::path run = replyFile.RunFolder();
    ASSERT_TRUE(fs::is_regular_file(run / "api.php"));
    replyFile.EndRun();
    EXPECT_FALSE(fs::exists(run));
    EXPECT_EQ(replyFile.RunFolder(), "");
}

} // namespace

#include "service/transports/qt_http_cli.h"

#include "service/http/document_name.h"
#include "tests/support/scripted_rating_service.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// A receive stream that keeps each body in memory under the document name it began with, and
// takes no more than `capacity` bytes of one body.
class TMemoryReplies : public TRcvdStream {
public:
    bool Write(std::string_view bytes) override
    {
        std::string& body = bodies[current];
        if (bytes.size() > capacity - body.size())
            return false;
        body.append(bytes);
        return true;
    }

    std::map<std::string, std::string> bodies;
    std::string current;
    std::size_t capacity = std::string::npos;
};

class QtHttpCliTest : public testing::Test {
protected:
    QtHttpCliTest()
    {
        http.OnDocBegin = [this] {
            events.push_back("begin " + http.DocName());
            if (!acceptBodies)
                return false;
            replies.current = http.DocName();
            replies.bodies[replies.current].clear();
            http.SetRcvdStream(&replies);
            return true;
        };
        http.OnDocEnd = [this] {
            events.push_back("end");
            http.SetRcvdStream(nullptr);
        };
    }

    bool Post(const std::string& body = "waypoints=:GC1") { return http.Post(server.Url().toStdString(), body); }
    std::string Reply(const std::string& name = "api.php") const
    {
        const auto body = replies.bodies.find(name);
        return body == replies.bodies.end() ? "(none)" : body->second;
    }

    TScriptedRatingService server;
    TQtHttpCli http;
    TMemoryReplies replies;
    bool acceptBodies = true;
    std::vector<std::string> events;
};

using TEvents = std::vector<std::string>;

TEST_F(QtHttpCliTest, SendsTheRequestExactlyAndNothingElse)
{
    server.Add("HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n");
    ASSERT_TRUE(Post("waypoints=:GC&1:GC 2"));
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].bytes.toStdString(),
        "POST /api.php HTTP/1.0\r\n"
        "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\n"
        "Content-Type: application/x-www-form-urlencoded\r\n"
        "User-Agent: Mozilla/3.0 (compatible)\r\n"
        "Host: 127.0.0.1:"
            + std::to_string(server.Port())
            + "\r\n"
              "Content-Length: 20\r\n"
              "\r\n"
              "waypoints=:GC&1:GC 2");
}

TEST_F(QtHttpCliTest, WritesABodyThatArrivesByteByByteToTheReceiveStream)
{
    server.Add("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 14\r\n\r\n:GC1=4.5\r\n:GC2=");
    ASSERT_TRUE(Post());
    EXPECT_EQ(http.StatusCode(), 200);
    EXPECT_EQ(http.DocName(), "api.php");
    EXPECT_EQ(Reply(), ":GC1=4.5\r\n:GC2");
    EXPECT_EQ(events, (TEvents{"begin api.php", "end"}));
    EXPECT_EQ(http.RcvdStream(), nullptr);
}

TEST_F(QtHttpCliTest, ReadsABodyUpToTheClose)
{
    server.Add("HTTP/1.0 200 OK\r\n\r\n:GC1=4.5\n");
    ASSERT_TRUE(Post());
    EXPECT_EQ(Reply(), ":GC1=4.5\n");
    EXPECT_EQ(events, (TEvents{"begin api.php", "end"}));
}

TEST_F(QtHttpCliTest, DecodesAChunkedBody)
{
    server.Add("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\n:GC1\r\n4\r\n=4.5\r\n0\r\n\r\n");
    ASSERT_TRUE(Post());
    EXPECT_EQ(Reply(), ":GC1=4.5");
    EXPECT_EQ(events, (TEvents{"begin api.php", "end"}));
}

TEST_F(QtHttpCliTest, NamesAnHtmlReplyWithoutExtension)
{
    server.Add("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\nx");
    ASSERT_TRUE(http.Post(server.Url("/ratings").toStdString(), "waypoints=:GC1"));
    EXPECT_EQ(http.DocName(), "ratings.htm");
    EXPECT_EQ(Reply("ratings.htm"), "x");
}

struct TStatusCase {
    int status;
    bool succeeds;
};

class StatusTest : public QtHttpCliTest, public testing::WithParamInterface<TStatusCase> { };

TEST_P(StatusTest, FailsAboveStatus401)
{
    const int status = GetParam().status;
    server.Add(QByteArray("HTTP/1.0 ") + QByteArray::number(status) + " Reason\r\nContent-Length: 4\r\n\r\n:A=1");
    EXPECT_EQ(Post(), GetParam().succeeds);
    EXPECT_EQ(http.StatusCode(), status);
}

INSTANTIATE_TEST_SUITE_P(Statuses, StatusTest,
    testing::Values(TStatusCase{200, true}, TStatusCase{203, true}, TStatusCase{399, true}, TStatusCase{400, true},
        TStatusCase{401, true}, TStatusCase{402, false}, TStatusCase{404, false}, TStatusCase{500, false},
        TStatusCase{503, false}));

TEST_F(QtHttpCliTest, ErrorStatusEndsTheReplyWithTheBodyThatCameWithItsHeader)
{
    for (const int status : {400, 500}) {
        // The service promises 100 bytes and keeps the connection open: only what came with
        // the header is kept, and Post does not wait for the rest.
        TScriptedRatingService server;
        server.Add(
            TScript{"HTTP/1.0 " + QByteArray::number(status) + " Bad\r\nContent-Length: 100\r\n\r\n:A=1", 4096, false});
        events.clear();
        EXPECT_EQ(http.Post(server.Url().toStdString(), "waypoints=:A"), status == 400) << status;
        EXPECT_EQ(Reply(), ":A=1") << status;
        EXPECT_EQ(events, (TEvents{"begin api.php", "end"})) << status;
    }
}

TEST_F(QtHttpCliTest, AReplyWithoutBodyWritesNothing)
{
    const QByteArray bodyless[] = {
        "HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n",
        "HTTP/1.0 204 No Content\r\n\r\n",
        "HTTP/1.0 200 OK\r\n\r\n",
        "HTTP/1.0 20", // closed before a complete status line
        "",
    };
    for (const QByteArray& reply : bodyless) {
        replies.bodies["api.php"] = "earlier";
        TScriptedRatingService server;
        server.Add(reply);
        events.clear();
        EXPECT_TRUE(http.Post(server.Url().toStdString(), "waypoints=:A")) << reply.constData();
        EXPECT_EQ(events, TEvents{}) << reply.constData();
        EXPECT_EQ(Reply(), "earlier") << reply.constData();
    }
}

TEST_F(QtHttpCliTest, FollowsANewLocationWithGetAndNamesTheReplyAfterIt)
{
    server.Add("HTTP/1.0 302 Found\r\nLocation: /next/ratings.txt?x=1\r\nContent-Length: 5\r\n\r\nmoved");
    server.Add("HTTP/1.0 200 OK\r\n\r\n:A=1");
    ASSERT_TRUE(Post());
    ASSERT_EQ(server.Requests().size(), 2u);
    EXPECT_EQ(server.Requests()[1].bytes.toStdString(),
        "GET /next/ratings.txt?x=1 HTTP/1.0\r\n"
        "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\n"
        "User-Agent: Mozilla/3.0 (compatible)\r\n"
        "Host: 127.0.0.1:"
            + std::to_string(server.Port())
            + "\r\n"
              "\r\n");
    EXPECT_EQ(http.DocName(), "ratings.txt");
    EXPECT_EQ(Reply("api.php"), "moved");
    EXPECT_EQ(Reply("ratings.txt"), ":A=1");
    EXPECT_EQ(events, (TEvents{"begin api.php", "end", "begin ratings.txt", "end"}));
}

TEST_F(QtHttpCliTest, FollowsAnAbsoluteLocationToAnotherServer)
{
    TScriptedRatingService other;
    other.Add("HTTP/1.0 200 OK\r\n\r\n:A=2");
    server.Add("HTTP/1.0 301 Moved\r\nLocation: " + other.Url("/v2/api.php") + "\r\n\r\n");
    ASSERT_TRUE(Post());
    EXPECT_EQ(other.Requests().size(), 1u);
    EXPECT_EQ(http.DocName(), "api.php");
    EXPECT_EQ(Reply(), ":A=2");
}

TEST_F(QtHttpCliTest, GivesUpAfterTenNewLocations)
{
    server.Add("HTTP/1.0 302 Found\r\nLocation: /api.php\r\nContent-Length: 0\r\n\r\n");
    EXPECT_FALSE(Post());
    EXPECT_EQ(http.StatusCode(), 404);
    EXPECT_EQ(server.Requests().size(), 11u);
}

struct TLocationCase {
    const char* location;
    const char* name;
};

class HostileLocationTest : public QtHttpCliTest, public testing::WithParamInterface<TLocationCase> { };

TEST_P(HostileLocationTest, NamesTheReplyWithAPlainFileName)
{
    server.Add(QByteArray("HTTP/1.0 302 Found\r\nLocation: ") + GetParam().location + "\r\nContent-Length: 0\r\n\r\n");
    server.Add("HTTP/1.0 200 OK\r\n\r\n:A=1");
    ASSERT_TRUE(Post());
    EXPECT_EQ(http.DocName(), GetParam().name);
    EXPECT_TRUE(IsPlainFileName(http.DocName()));
    EXPECT_EQ(Reply(GetParam().name), ":A=1");
    EXPECT_EQ(replies.bodies.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Locations, HostileLocationTest,
    testing::Values(TLocationCase{"../../x", "x"}, TLocationCase{"/a/..", "document.htm"},
        TLocationCase{"/..%2F..%2Fx", "..%2F..%2Fx"}, TLocationCase{"..\\..\\x", "..%5C..%5Cx"},
        TLocationCase{"/etc/passwd", "passwd"}, TLocationCase{"/%2e%2e", "document.htm"},
        TLocationCase{"/a%00b%0A", "a%00b%0A"}));

TEST_F(QtHttpCliTest, AbortEndsARequestWhoseBodyBegan)
{
    server.Add(TScript{"HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\n:A=1", 4096, false});
    // Cancel once the first body bytes are in the reply file, as the Cancel button would.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [this] {
        if (http.RcvdStream() != nullptr && Reply() == ":A=1")
            http.Abort();
    });
    watch.start(0);
    EXPECT_FALSE(Post());
    EXPECT_EQ(http.StatusCode(), 404);
    EXPECT_EQ(events, (TEvents{"begin api.php", "end"}));
    EXPECT_EQ(Reply(), ":A=1");
    EXPECT_FALSE(http.Busy());
}

TEST_F(QtHttpCliTest, AbortEndsTheWaitForAServiceThatNeverAnswers)
{
    server.answer = SayNothing;
    server.onRequest = [this](const TRatingRequest&) { http.Abort(); };
    EXPECT_FALSE(Post());
    EXPECT_EQ(http.StatusCode(), 404);
    EXPECT_EQ(events, TEvents{});
    http.Abort(); // idle: nothing happens
    EXPECT_FALSE(http.Busy());
}

TEST_F(QtHttpCliTest, APostWhileBusyFailsAtOnce)
{
    bool inner = true;
    server.Add("HTTP/1.0 200 OK\r\n\r\n:A=1");
    server.onRequest = [&](const TRatingRequest&) { inner = Post("waypoints=:B"); };
    EXPECT_TRUE(Post());
    EXPECT_FALSE(inner);
    EXPECT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(Reply(), ":A=1");
}

TEST_F(QtHttpCliTest, FailsAsStatus404WhenTheServiceCannotBeReached)
{
    EXPECT_FALSE(http.Post("http://127.0.0.1:" + std::to_string(UnusedPort()) + "/api.php", "waypoints=:A"));
    EXPECT_EQ(http.StatusCode(), 404);
    EXPECT_FALSE(http.Post("https://127.0.0.1/api.php", "waypoints=:A"));
    EXPECT_FALSE(http.Post("not an address", "waypoints=:A"));
    EXPECT_EQ(events, TEvents{});
}

TEST_F(QtHttpCliTest, FailsAsStatus404OnAReplyItCannotRead)
{
    const QByteArray replies[] = {
        "garbage\r\n\r\n",
        "HTTP/1.0 200 OK\r\nContent-Length: -1\r\n\r\n",
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
        "HTTP/1.0 200 OK\r\nX-Long: " + QByteArray(1 << 20, 'a') + "\r\n\r\n",
        "HTTP/1.0 200 OK\r\n" + QByteArray("X: 1\r\n").repeated(1000) + "\r\n",
    };
    for (const QByteArray& reply : replies) {
        TScriptedRatingService server;
        server.Add(TScript{reply, 64 * 1024, false});
        EXPECT_FALSE(http.Post(server.Url().toStdString(), "waypoints=:A")) << reply.left(40).constData();
        EXPECT_EQ(http.StatusCode(), 404);
    }
}

TEST_F(QtHttpCliTest, DropsTheConnectionWhenOnDocBeginFails)
{
    acceptBodies = false;
    // The service would keep the connection open after 4 of 100 bytes: only the drop ends it.
    server.Add(TScript{"HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\n:A=1", 4096, false});
    EXPECT_TRUE(Post());
    EXPECT_EQ(events, (TEvents{"begin api.php", "end"}));
    EXPECT_TRUE(replies.bodies.empty());
    EXPECT_EQ(http.RcvdStream(), nullptr);
}

TEST_F(QtHttpCliTest, DropsTheConnectionWhenTheReceiveStreamRefusesBytes)
{
    replies.capacity = 6;
    server.Add(TScript{"HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\n:A=1:B=2:C=3", 1, false});
    EXPECT_TRUE(Post());
    EXPECT_EQ(events, (TEvents{"begin api.php", "end"}));
    EXPECT_EQ(Reply(), ":A=1:B");
    EXPECT_FALSE(http.Busy());
}

TEST_F(QtHttpCliTest, DocEndRunsTheDocumentEndHandlerOnDemand)
{
    http.DocEnd();
    EXPECT_EQ(events, TEvents{"end"});
    http.OnDocEnd = nullptr;
    http.DocEnd(); // nothing bound: nothing happens
    EXPECT_EQ(events, TEvents{"end"});
}

} // namespace

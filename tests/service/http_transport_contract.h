#pragma once

// What every transport of the HTTP client must do, written once and run against each (the Qt
// socket on Linux, Winsock under Wine) through a kit of what differs:
//
//   struct TKit {
//       using TClient = ...;  // the transport, default-constructible
//       using TService = ...; // TScriptedRatingService, or TScriptedTlsService for the
//                             // contract inside TLS (the client then trusts the test authority)
//       using TTicker = ...;  // TTicker(intervalMs, tick): calls tick while the client waits
//                             // in its event loop, as a window's timer would; `ticks` counts
//                             // the calls, Started() tells whether it runs
//   };
//
// The service is the scripted one on 127.0.0.1, at an http or https address; its onRequest runs on the test's thread,
// so the client must keep that thread's events going while it waits.
#include "service/http/document_name.h"
#include "tests/support/scripted_rating_service.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using TEvents = std::vector<std::string>;

// A receive stream that keeps each body in memory under the document name it began with, as
// the reply file does, and keeps no more than `capacity` bytes of one body: a piece that goes
// past it is kept up to it and refused, however the pieces came off the wire.
class TMemoryReplies : public TRcvdStream {
public:
    bool Write(std::string_view bytes) override
    {
        std::string& body = bodies[current];
        const std::size_t room = capacity - body.size();
        body.append(bytes.substr(0, room));
        return bytes.size() <= room && writeSucceeds;
    }

    std::map<std::string, std::string> bodies;
    std::string current;
    std::size_t capacity = std::string::npos;
    // False: each piece is kept, and refused all the same.
    bool writeSucceeds = true;
};

template <class TKit> class HttpTransportContract : public testing::Test {
protected:
    using TTicker = typename TKit::TTicker;
    using TService = typename TKit::TService;

    HttpTransportContract()
    {
        // The document events open and close the receive stream, as the reply file does.
        http.OnDocBegin = [this] {
            events.push_back("begin " + http.DocName());
            if (!acceptBodies)
                return false;
            replies.current = http.DocName();
            replies.bodies[replies.current].clear();
            if (keepBodies)
                http.SetRcvdStream(&replies);
            return true;
        };
        http.OnDocEnd = [this] {
            events.push_back("end");
            http.SetRcvdStream(nullptr);
        };
    }

    bool Post(const std::string& body = "waypoints=:GC1") { return http.Post(server.Url(), body); }
    std::string Reply(const std::string& name = "api.php") const
    {
        const auto body = replies.bodies.find(name);
        return body == replies.bodies.end() ? "(none)" : body->second;
    }

    TService server;
    typename TKit::TClient http;
    TMemoryReplies replies;
    // False: OnDocBegin fails, as when the reply file cannot be made.
    bool acceptBodies = true;
    // False: OnDocBegin sets no receive stream, so the body goes nowhere.
    bool keepBodies = true;
    TEvents events;
};

TYPED_TEST_SUITE_P(HttpTransportContract);

// The header lines of every request, as the program has always sent them.
constexpr char kAcceptLine[] = "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\n";
constexpr char kAgentLine[] = "User-Agent: Mozilla/3.0 (compatible)\r\n";

TYPED_TEST_P(HttpTransportContract, SendsTheRequestExactlyAndNothingElse)
{
    this->server.Add("HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n");
    ASSERT_TRUE(this->Post("waypoints=:GC&1:GC 2"));
    ASSERT_EQ(this->server.Requests().size(), 1u);
    const std::string host = "Host: 127.0.0.1:" + std::to_string(this->server.Port()) + "\r\n";
    EXPECT_EQ(this->server.Requests()[0].bytes,
        "POST /api.php HTTP/1.0\r\n" + std::string(kAcceptLine) + "Content-Type: application/x-www-form-urlencoded\r\n"
            + kAgentLine + host + "Content-Length: 20\r\n\r\nwaypoints=:GC&1:GC 2");
    EXPECT_FALSE(this->http.Busy());
}

TYPED_TEST_P(HttpTransportContract, SendsALargeBodyWhole)
{
    // Larger than a socket takes at once, so the rest goes out as room comes.
    const std::string body = "waypoints=" + std::string(1 << 20, 'x');
    this->server.Add("HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n");
    ASSERT_TRUE(this->Post(body));
    ASSERT_EQ(this->server.Requests().size(), 1u);
    EXPECT_TRUE(this->server.Requests()[0].body == body);
}

TYPED_TEST_P(HttpTransportContract, HandsTheBodyArrivingByteByByteToTheDocumentEvents)
{
    struct TBodyCase {
        const char* name;
        const char* reply;
        const char* body;
    };
    const TBodyCase cases[] = {
        {"DeclaredLength", "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 14\r\n\r\n:GC1=4.5\r\n:GC2=",
            ":GC1=4.5\r\n:GC2"},
        {"UpToTheClose", "HTTP/1.0 200 OK\r\n\r\n:GC1=4.5\n", ":GC1=4.5\n"},
        {"Chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\n:GC1\r\n4\r\n=4.5\r\n0\r\n\r\n",
            ":GC1=4.5"},
    };
    for (const TBodyCase& c : cases) {
        SCOPED_TRACE(c.name);
        typename TestFixture::TService server;
        server.Add(c.reply);
        this->events.clear();
        ASSERT_TRUE(this->http.Post(server.Url(), "waypoints=:GC1"));
        EXPECT_EQ(this->http.StatusCode(), 200);
        EXPECT_EQ(this->http.DocName(), "api.php");
        EXPECT_EQ(this->Reply(), c.body);
        EXPECT_EQ(this->events, (TEvents{"begin api.php", "end"}));
        EXPECT_EQ(this->http.RcvdStream(), nullptr);
    }
}

TYPED_TEST_P(HttpTransportContract, TakesTheWholeReplyInOnePiece)
{
    this->server.Add(TScript{"HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\n:A=1", 4096});
    ASSERT_TRUE(this->Post());
    EXPECT_EQ(this->Reply(), ":A=1");
    EXPECT_EQ(this->events, (TEvents{"begin api.php", "end"}));
}

TYPED_TEST_P(HttpTransportContract, ReadsALargeBodyUpToTheCloseWhole)
{
    // Far more than one read takes, all of it sent before the close: the bytes still waiting
    // when the close is seen belong to the body too.
    std::string body;
    for (int line = 0; body.size() < (std::size_t{1} << 20); ++line)
        body += ":GC" + std::to_string(line) + "=4.5\r\n";
    this->server.Add(TScript{"HTTP/1.0 200 OK\r\n\r\n" + body, body.size() + 19});
    ASSERT_TRUE(this->Post());
    EXPECT_EQ(this->Reply().size(), body.size());
    EXPECT_TRUE(this->Reply() == body);
    EXPECT_EQ(this->events, (TEvents{"begin api.php", "end"}));
}

TYPED_TEST_P(HttpTransportContract, NamesAnHtmlReplyWithoutExtension)
{
    this->server.Add("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\nx");
    ASSERT_TRUE(this->http.Post(this->server.Url("/ratings"), "waypoints=:GC1"));
    EXPECT_EQ(this->http.DocName(), "ratings.htm");
    EXPECT_EQ(this->Reply("ratings.htm"), "x");
}

TYPED_TEST_P(HttpTransportContract, FailsAboveStatus401)
{
    struct TStatusCase {
        int status;
        bool succeeds;
    };
    const TStatusCase cases[] = {{200, true}, {203, true}, {399, true}, {400, true}, {401, true}, {402, false},
        {404, false}, {500, false}, {503, false}};
    for (const TStatusCase& c : cases) {
        SCOPED_TRACE(c.status);
        typename TestFixture::TService server;
        server.Add("HTTP/1.0 " + std::to_string(c.status) + " Reason\r\nContent-Length: 4\r\n\r\n:A=1");
        EXPECT_EQ(this->http.Post(server.Url(), "waypoints=:GC1"), c.succeeds);
        EXPECT_EQ(this->http.StatusCode(), c.status);
        EXPECT_EQ(this->http.ReasonPhrase(), "Reason");
    }
}

TYPED_TEST_P(HttpTransportContract, ErrorStatusEndsTheReplyWithTheBodyThatCameWithItsHeader)
{
    for (const int status : {400, 500}) {
        // The service promises 100 bytes and keeps the connection open: only what came with
        // the header is kept, and Post does not wait for the rest.
        typename TestFixture::TService server;
        server.Add(
            TScript{"HTTP/1.0 " + std::to_string(status) + " Bad\r\nContent-Length: 100\r\n\r\n:A=1", 4096, false});
        this->events.clear();
        EXPECT_EQ(this->http.Post(server.Url(), "waypoints=:A"), status == 400) << status;
        EXPECT_EQ(this->Reply(), ":A=1") << status;
        EXPECT_EQ(this->events, (TEvents{"begin api.php", "end"})) << status;
    }
}

TYPED_TEST_P(HttpTransportContract, AReplyWithoutBodyWritesNothing)
{
    const char* bodyless[] = {
        "HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n",
        "HTTP/1.0 204 No Content\r\n\r\n",
        "HTTP/1.0 200 OK\r\n\r\n",
        "HTTP/1.0 20", // closed before a complete status line
        "",
    };
    for (const char* reply : bodyless) {
        this->replies.bodies["api.php"] = "earlier";
        typename TestFixture::TService server;
        server.Add(reply);
        this->events.clear();
        EXPECT_TRUE(this->http.Post(server.Url(), "waypoints=:A")) << reply;
        EXPECT_EQ(this->events, TEvents{}) << reply;
        EXPECT_EQ(this->Reply(), "earlier") << reply;
    }
}

TYPED_TEST_P(HttpTransportContract, FollowsANewLocationWithGetAndNamesTheReplyAfterIt)
{
    this->server.Add("HTTP/1.0 302 Found\r\nLocation: /next/ratings.txt?x=1\r\nContent-Length: 5\r\n\r\nmoved");
    this->server.Add("HTTP/1.0 200 OK\r\n\r\n:A=1");
    ASSERT_TRUE(this->Post());
    ASSERT_EQ(this->server.Requests().size(), 2u);
    const std::string host = "Host: 127.0.0.1:" + std::to_string(this->server.Port()) + "\r\n";
    EXPECT_EQ(this->server.Requests()[1].bytes,
        "GET /next/ratings.txt?x=1 HTTP/1.0\r\n" + std::string(kAcceptLine) + kAgentLine + host + "\r\n");
    EXPECT_EQ(this->http.DocName(), "ratings.txt");
    EXPECT_EQ(this->Reply("api.php"), "moved");
    EXPECT_EQ(this->Reply("ratings.txt"), ":A=1");
    EXPECT_EQ(this->events, (TEvents{"begin api.php", "end", "begin ratings.txt", "end"}));
}

TYPED_TEST_P(HttpTransportContract, FollowsAnAbsoluteLocationToAnotherServer)
{
    typename TestFixture::TService other;
    other.Add("HTTP/1.0 200 OK\r\n\r\n:A=2");
    this->server.Add("HTTP/1.0 301 Moved\r\nLocation: " + other.Url("/v2/api.php") + "\r\n\r\n");
    ASSERT_TRUE(this->Post());
    EXPECT_EQ(other.Requests().size(), 1u);
    EXPECT_EQ(this->http.DocName(), "api.php");
    EXPECT_EQ(this->Reply(), ":A=2");
}

TYPED_TEST_P(HttpTransportContract, GivesUpAfterTenNewLocations)
{
    this->server.Add("HTTP/1.0 302 Found\r\nLocation: /api.php\r\nContent-Length: 0\r\n\r\n");
    EXPECT_FALSE(this->Post());
    EXPECT_EQ(this->http.StatusCode(), 404);
    EXPECT_EQ(this->server.Requests().size(), 11u);
}

TYPED_TEST_P(HttpTransportContract, FailsOnANewLocationThatIsNoHttpAddress)
{
    this->server.Add("HTTP/1.0 302 Found\r\nLocation: ftp://127.0.0.1/api.php\r\nContent-Length: 0\r\n\r\n");
    EXPECT_FALSE(this->Post());
    EXPECT_EQ(this->http.StatusCode(), 404);
    EXPECT_EQ(this->server.Requests().size(), 1u);
}

TYPED_TEST_P(HttpTransportContract, NamesTheReplyAfterAHostileLocationWithAPlainFileName)
{
    struct TLocationCase {
        const char* location;
        const char* name;
    };
    const TLocationCase cases[]
        = {{"../../x", "x"}, {"/a/..", "document.htm"}, {"/..%2F..%2Fx", "..%2F..%2Fx"}, {"..\\..\\x", "..%5C..%5Cx"},
            {"/etc/passwd", "passwd"}, {"/%2e%2e", "document.htm"}, {"/a%00b%0A", "a%00b%0A"}};
    for (const TLocationCase& c : cases) {
        SCOPED_TRACE(c.location);
        typename TestFixture::TService server;
        server.Add(std::string("HTTP/1.0 302 Found\r\nLocation: ") + c.location + "\r\nContent-Length: 0\r\n\r\n");
        server.Add("HTTP/1.0 200 OK\r\n\r\n:A=1");
        this->replies.bodies.clear();
        ASSERT_TRUE(this->http.Post(server.Url(), "waypoints=:GC1"));
        EXPECT_EQ(this->http.DocName(), c.name);
        EXPECT_TRUE(IsPlainFileName(this->http.DocName()));
        EXPECT_EQ(this->Reply(c.name), ":A=1");
        EXPECT_EQ(this->replies.bodies.size(), 1u);
    }
}

TYPED_TEST_P(HttpTransportContract, AbortFromATimerEndsARequestWhoseBodyBegan)
{
    this->server.Add(TScript{"HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\n:A=1", 4096, false});
    // Cancel once the first body bytes are in the reply file, as the Cancel button would.
    typename TestFixture::TTicker watch(10, [this] {
        if (this->http.RcvdStream() != nullptr && this->Reply() == ":A=1")
            this->http.Abort();
    });
    ASSERT_TRUE(watch.Started());
    EXPECT_FALSE(this->Post());
    EXPECT_EQ(this->http.StatusCode(), 404);
    EXPECT_EQ(this->http.LastFailure().kind, THttpFailureKind::Aborted);
    EXPECT_EQ(this->events, (TEvents{"begin api.php", "end"}));
    EXPECT_EQ(this->Reply(), ":A=1");
    EXPECT_FALSE(this->http.Busy());
}

TYPED_TEST_P(HttpTransportContract, AbortFromATimerEndsTheWaitForAServiceThatNeverAnswers)
{
    this->server.answer = SayNothing;
    // The time-out timer of a run: it ticks only while Post keeps the thread's events going.
    typename TestFixture::TTicker timeout(10, [this] {
        if (this->server.RequestCount() == 1)
            this->http.Abort();
    });
    ASSERT_TRUE(timeout.Started());
    EXPECT_FALSE(this->Post());
    EXPECT_EQ(this->http.StatusCode(), 404);
    EXPECT_EQ(this->http.LastFailure().kind, THttpFailureKind::Aborted);
    EXPECT_EQ(this->http.LastFailure().address, this->server.Url());
    EXPECT_EQ(this->server.Requests().size(), 1u);
    EXPECT_EQ(this->events, TEvents{});
    EXPECT_GE(timeout.ticks, 1);
    this->http.Abort(); // idle: nothing happens
    EXPECT_FALSE(this->http.Busy());
    EXPECT_EQ(this->http.StatusCode(), 404);
}

TYPED_TEST_P(HttpTransportContract, AHeaderCutShortByTheCloseWaitsForAbort)
{
    this->server.Add("HTTP/1.0 200 OK\r\nContent-Le");
    // Some ticks after the service has closed, long after the client has seen the close.
    int ticksSinceClose = 0;
    typename TestFixture::TTicker timeout(10, [&] {
        if (this->server.Answered() == 1 && ++ticksSinceClose == 5)
            this->http.Abort();
    });
    EXPECT_FALSE(this->Post());
    EXPECT_EQ(this->http.StatusCode(), 404);
    EXPECT_EQ(this->events, TEvents{});
}

TYPED_TEST_P(HttpTransportContract, RunsTheThreadsEventsWhileItWaits)
{
    // The service's request handler comes as an event of the test's thread; the reply only
    // goes out once it has run, so Post would never end if it did not keep events going.
    int handled = -1;
    this->server.onRequest = [&](const TRatingRequest& request) { handled = request.index; };
    this->server.Add("HTTP/1.0 200 OK\r\n\r\n:A=1");
    ASSERT_TRUE(this->Post());
    EXPECT_EQ(handled, 0);
}

TYPED_TEST_P(HttpTransportContract, APostWhileBusyFailsAtOnce)
{
    bool inner = true;
    this->server.Add("HTTP/1.0 200 OK\r\n\r\n:A=1");
    this->server.onRequest = [&](const TRatingRequest&) { inner = this->Post("waypoints=:B"); };
    EXPECT_TRUE(this->Post());
    EXPECT_FALSE(inner);
    EXPECT_EQ(this->server.Requests().size(), 1u);
    EXPECT_EQ(this->Reply(), ":A=1");
}

TYPED_TEST_P(HttpTransportContract, FailsAsStatus404WhenTheServiceCannotBeReached)
{
    EXPECT_FALSE(this->http.Post("http://127.0.0.1:" + std::to_string(UnusedPort()) + "/api.php", "waypoints=:A"));
    EXPECT_EQ(this->http.StatusCode(), 404);
    EXPECT_FALSE(this->http.Post("https://127.0.0.1/api.php", "waypoints=:A"));
    EXPECT_EQ(this->http.StatusCode(), 404);
    EXPECT_FALSE(this->http.Post("not an address", "waypoints=:A"));
    EXPECT_EQ(this->http.StatusCode(), 404);
    EXPECT_EQ(this->events, TEvents{});
}

// Each failure names its cause and the address the failed request went to, so that the warning
// can say why; a request that did not fail names none.
TYPED_TEST_P(HttpTransportContract, NamesTheCauseOfEachFailure)
{
    struct TCauseCase {
        const char* name;
        // The reply of the scripted service, or nothing for an address it does not serve.
        const char* reply;
        // The address posted to; empty for the service's own.
        std::string url;
        THttpFailureKind kind;
        // The address the failure names; empty for the service's own.
        std::string address;
    };
    const std::string refused = "http://127.0.0.1:" + std::to_string(UnusedPort()) + "/api.php";
    const TCauseCase cases[] = {
        {"Refused", nullptr, refused, THttpFailureKind::ConnectionRefused, refused},
        {"NoSuchHost", nullptr, "http://no-such-host.invalid/api.php", THttpFailureKind::HostNotFound,
            "http://no-such-host.invalid/api.php"},
        {"Garbled", nullptr, "not an address", THttpFailureKind::NotHttpAddress, "not an address"},
        {"OtherScheme", nullptr, "ftp://127.0.0.1/api.php", THttpFailureKind::NotHttpAddress,
            "ftp://127.0.0.1/api.php"},
        {"Status", "HTTP/1.0 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n", "", THttpFailureKind::HttpStatus,
            ""},
        {"Garbage", "garbage\r\n\r\n", "", THttpFailureKind::BrokenReply, ""},
        {"EndlessRelocations", "HTTP/1.0 302 Found\r\nLocation: /api.php\r\nContent-Length: 0\r\n\r\n", "",
            THttpFailureKind::TooManyRelocations, ""},
        {"RelocationElsewhere", "HTTP/1.0 302 Found\r\nLocation: ftp://127.0.0.1/x\r\nContent-Length: 0\r\n\r\n", "",
            THttpFailureKind::NotHttpAddress, "ftp://127.0.0.1/x"},
        {"Rated", "HTTP/1.0 200 OK\r\n\r\n:A=1", "", THttpFailureKind::None, ""},
    };
    for (const TCauseCase& c : cases) {
        SCOPED_TRACE(c.name);
        typename TestFixture::TService server;
        if (c.reply != nullptr)
            server.Add(TScript{c.reply, 4096});
        const std::string url = c.url.empty() ? server.Url() : c.url;
        EXPECT_EQ(this->http.Post(url, "waypoints=:A"), c.kind == THttpFailureKind::None);
        const THttpFailure failure = this->http.LastFailure();
        EXPECT_EQ(failure.kind, c.kind);
        EXPECT_EQ(failure.address, c.address.empty() ? server.Url() : c.address);
        EXPECT_EQ(failure.status, c.kind == THttpFailureKind::HttpStatus ? 500 : 0);
        EXPECT_EQ(failure.reasonPhrase, c.kind == THttpFailureKind::HttpStatus ? "Internal Server Error" : "");
    }
}

TYPED_TEST_P(HttpTransportContract, NamesTheAddressARelocatedRequestEndedAt)
{
    typename TestFixture::TService other;
    other.Add("HTTP/1.0 503 Service Unavailable\r\nContent-Length: 0\r\n\r\n");
    this->server.Add("HTTP/1.0 301 Moved\r\nLocation: " + other.Url("/v2/api.php") + "\r\n\r\n");
    EXPECT_FALSE(this->Post());
    EXPECT_EQ(this->http.LastFailure().kind, THttpFailureKind::HttpStatus);
    EXPECT_EQ(this->http.LastFailure().address, other.Url("/v2/api.php"));
    EXPECT_EQ(this->http.LastFailure().host, "127.0.0.1");
    EXPECT_EQ(this->http.LastFailure().reasonPhrase, "Service Unavailable");
}

TYPED_TEST_P(HttpTransportContract, ReachesTheServiceByItsName)
{
    // A name, not an address: it is looked up while Post goes on keeping events going.
    this->server.Add("HTTP/1.0 200 OK\r\n\r\n:A=1");
    ASSERT_TRUE(this->http.Post(this->server.Url("/api.php", "localhost"), "waypoints=:A"));
    EXPECT_EQ(this->Reply(), ":A=1");
    EXPECT_NE(this->server.Requests().at(0).bytes.find("\r\nHost: localhost:"), std::string::npos);
}

TYPED_TEST_P(HttpTransportContract, FailsAsStatus404OnAReplyItCannotRead)
{
    std::string manyLines;
    for (int i = 0; i < 1000; ++i)
        manyLines += "X: 1\r\n";
    const std::string unreadable[] = {
        "garbage\r\n\r\n",
        "HTTP/1.0 200 OK\r\nContent-Length: -1\r\n\r\n",
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
        "HTTP/1.0 200 OK\r\nX-Long: " + std::string(1 << 20, 'a') + "\r\n\r\n",
        "HTTP/1.0 200 OK\r\n" + manyLines + "\r\n",
    };
    for (const std::string& reply : unreadable) {
        typename TestFixture::TService server;
        server.Add(TScript{reply, 64 * 1024, false});
        EXPECT_FALSE(this->http.Post(server.Url(), "waypoints=:A")) << reply.substr(0, 40);
        EXPECT_EQ(this->http.StatusCode(), 404);
    }
}

TYPED_TEST_P(HttpTransportContract, DropsTheConnectionWhenOnDocBeginFails)
{
    this->acceptBodies = false;
    // The service would keep the connection open after 4 of 100 bytes: only the drop ends it.
    this->server.Add(TScript{"HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\n:A=1", 4096, false});
    EXPECT_TRUE(this->Post());
    EXPECT_EQ(this->events, (TEvents{"begin api.php", "end"}));
    EXPECT_TRUE(this->replies.bodies.empty());
    EXPECT_EQ(this->http.RcvdStream(), nullptr);
}

TYPED_TEST_P(HttpTransportContract, DropsTheConnectionWhenTheReceiveStreamRefusesBytes)
{
    this->replies.capacity = 6;
    this->server.Add(TScript{"HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\n:A=1:B=2:C=3", 1, false});
    EXPECT_TRUE(this->Post());
    EXPECT_EQ(this->events, (TEvents{"begin api.php", "end"}));
    EXPECT_EQ(this->Reply(), ":A=1:B");
    EXPECT_FALSE(this->http.Busy());
}

TYPED_TEST_P(HttpTransportContract, DropsTheConnectionWhenTheBodyCannotBeKept)
{
    this->replies.writeSucceeds = false;
    this->server.Add(TScript{"HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\n:A=1", 4096, false});
    EXPECT_TRUE(this->Post());
    EXPECT_EQ(this->events, (TEvents{"begin api.php", "end"}));
    EXPECT_EQ(this->Reply(), ":A=1");
}

TYPED_TEST_P(HttpTransportContract, WithoutAReceiveStreamTheBodyIsDropped)
{
    this->keepBodies = false;
    this->server.Add("HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\n:A=1");
    EXPECT_TRUE(this->Post());
    EXPECT_EQ(this->events, (TEvents{"begin api.php", "end"}));
    EXPECT_EQ(this->Reply(), "");
}

TYPED_TEST_P(HttpTransportContract, DocEndRunsTheDocumentEndHandlerOnDemand)
{
    this->http.DocEnd();
    EXPECT_EQ(this->events, TEvents{"end"});
    this->http.OnDocEnd = nullptr;
    this->http.DocEnd(); // nothing bound: nothing happens
    EXPECT_EQ(this->events, TEvents{"end"});
}

REGISTER_TYPED_TEST_SUITE_P(HttpTransportContract, SendsTheRequestExactlyAndNothingElse, SendsALargeBodyWhole,
    HandsTheBodyArrivingByteByByteToTheDocumentEvents, TakesTheWholeReplyInOnePiece, ReadsALargeBodyUpToTheCloseWhole,
    NamesAnHtmlReplyWithoutExtension, FailsAboveStatus401, ErrorStatusEndsTheReplyWithTheBodyThatCameWithItsHeader,
    AReplyWithoutBodyWritesNothing, FollowsANewLocationWithGetAndNamesTheReplyAfterIt,
    FollowsAnAbsoluteLocationToAnotherServer, GivesUpAfterTenNewLocations, FailsOnANewLocationThatIsNoHttpAddress,
    NamesTheReplyAfterAHostileLocationWithAPlainFileName, AbortFromATimerEndsARequestWhoseBodyBegan,
    AbortFromATimerEndsTheWaitForAServiceThatNeverAnswers, AHeaderCutShortByTheCloseWaitsForAbort,
    RunsTheThreadsEventsWhileItWaits, APostWhileBusyFailsAtOnce, FailsAsStatus404WhenTheServiceCannotBeReached,
    NamesTheCauseOfEachFailure, NamesTheAddressARelocatedRequestEndedAt, ReachesTheServiceByItsName,
    FailsAsStatus404OnAReplyItCannotRead, DropsTheConnectionWhenOnDocBeginFails,
    DropsTheConnectionWhenTheReceiveStreamRefusesBytes, DropsTheConnectionWhenTheBodyCannotBeKept,
    WithoutAReceiveStreamTheBodyIsDropped, DocEndRunsTheDocumentEndHandlerOnDemand);

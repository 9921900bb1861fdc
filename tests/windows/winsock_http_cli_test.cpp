// The Winsock client against a scripted service on 127.0.0.1: the same requests, results and
// document events as the Qt client, while Post keeps the thread's window messages going.
#include "service/transports/winsock_http_cli.h"

#include "scripted_winsock_server.h"
#include "service/http/document_name.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using TEvents = std::vector<std::string>;

// A timer of the thread's message queue with a callback, as a window's time-out timer runs:
// its ticks come only while someone dispatches the thread's messages.
class TThreadTimer {
public:
    TThreadTimer(UINT interval, std::function<void()> tick) : tick_(std::move(tick))
    {
        current_ = this;
        id_ = SetTimer(nullptr, 0, interval, &TThreadTimer::Tick);
    }
    ~TThreadTimer()
    {
        KillTimer(nullptr, id_);
        current_ = nullptr;
    }
    TThreadTimer(const TThreadTimer&) = delete;
    TThreadTimer& operator=(const TThreadTimer&) = delete;

    bool Started() const { return id_ != 0; }
    int ticks = 0;

private:
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD)
    {
        if (current_ != nullptr) {
            ++current_->ticks;
            current_->tick_();
        }
    }

    static inline TThreadTimer* current_ = nullptr;
    std::function<void()> tick_;
    UINT_PTR id_ = 0;
};

// The receive stream: keeps each body under its document name, as the reply file does.
class TKeptDocuments final : public TRcvdStream {
public:
    bool Write(std::string_view bytes) override
    {
        if (current == nullptr)
            return false;
        current->append(bytes);
        return writeSucceeds;
    }

    std::string* current = nullptr;
    bool writeSucceeds = true;
};

class WinsockHttpCliTest : public testing::Test {
protected:
    WinsockHttpCliTest()
    {
        // The document events open and close the receive stream, as the reply file does.
        http.OnDocBegin = [this] {
            events.push_back("begin " + http.DocName());
            kept.current = &documents[http.DocName()];
            kept.current->clear();
            if (openSucceeds && keepBodies)
                http.SetRcvdStream(&kept);
            return openSucceeds;
        };
        http.OnDocEnd = [this] {
            events.push_back("end");
            http.SetRcvdStream(nullptr);
            kept.current = nullptr;
        };
    }

    bool Post(const std::string& body = "waypoints=:GC1") { return http.Post(server.url(), body); }
    std::string Document(const std::string& name = "api.php") const
    {
        const auto found = documents.find(name);
        return found == documents.end() ? "(none)" : found->second;
    }

    TScriptedWinsockServer server;
    TWinsockHttpCli http;
    TEvents events;
    std::map<std::string, std::string> documents;
    TKeptDocuments kept;
    bool openSucceeds = true;
    bool keepBodies = true;
};

TEST_F(WinsockHttpCliTest, SendsTheRequestExactlyAndNothingElse)
{
    server.Add("HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n");
    ASSERT_TRUE(Post("waypoints=:GC&1:GC 2"));
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0],
        "POST /api.php HTTP/1.0\r\n"
        "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\n"
        "Content-Type: application/x-www-form-urlencoded\r\n"
        "User-Agent: Mozilla/3.0 (compatible)\r\n"
        "Host: 127.0.0.1:"
            + std::to_string(server.port())
            + "\r\n"
              "Content-Length: 20\r\n"
              "\r\n"
              "waypoints=:GC&1:GC 2");
    EXPECT_FALSE(http.Busy());
}

TEST_F(WinsockHttpCliTest, SendsALargeBodyWhole)
{
    // Larger than a socket takes at once, so the rest goes out as room comes.
    const std::string body = "waypoints=" + std::string(1 << 20, 'x');
    server.Add("HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n");
    ASSERT_TRUE(Post(body));
    EXPECT_EQ(server.bodies(), std::vector<std::string>{body});
}

struct TBodyCase {
    const char* name;
    const char* reply;
    const char* document;
};

class BodyTest : public WinsockHttpCliTest, public testing::WithParamInterface<TBodyCase> { };

TEST_P(BodyTest, HandsTheBodyArrivingByteByByteToTheDocumentEvents)
{
    server.Add(GetParam().reply);
    ASSERT_TRUE(Post());
    EXPECT_EQ(http.StatusCode(), 200);
    EXPECT_EQ(http.DocName(), "api.php");
    EXPECT_EQ(Document(), GetParam().document);
    EXPECT_EQ(events, (TEvents{"begin api.php", "end"}));
}

INSTANTIATE_TEST_SUITE_P(Bodies, BodyTest,
    testing::Values(TBodyCase{"DeclaredLength",
                        "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 14\r\n\r\n:GC1=4.5\r\n:GC2=",
                        ":GC1=4.5\r\n:GC2"},
        TBodyCase{"UpToTheClose", "HTTP/1.0 200 OK\r\n\r\n:GC1=4.5\n", ":GC1=4.5\n"},
        TBodyCase{"Chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\n:GC1\r\n4\r\n=4.5\r\n0\r\n\r\n",
            ":GC1=4.5"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WinsockHttpCliTest, TakesTheWholeReplyInOnePiece)
{
    server.Add(TScript{"HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\n:A=1", 4096});
    ASSERT_TRUE(Post());
    EXPECT_EQ(Document(), ":A=1");
    EXPECT_EQ(events, (TEvents{"begin api.php", "end"}));
}

TEST_F(WinsockHttpCliTest, ReadsALargeBodyUpToTheCloseWhole)
{
    // Far more than one read takes, all of it sent before the close: the bytes still waiting
    // when the close is seen belong to the body too.
    std::string body;
    for (int line = 0; body.size() < (std::size_t{1} << 20); ++line)
        body += ":GC" + std::to_string(line) + "=4.5\r\n";
    server.Add(TScript{"HTTP/1.0 200 OK\r\n\r\n" + body, body.size() + 19});
    ASSERT_TRUE(Post());
    EXPECT_EQ(Document().size(), body.size());
    EXPECT_TRUE(Document() == body);
    EXPECT_EQ(events, (TEvents{"begin api.php", "end"}));
}

TEST_F(WinsockHttpCliTest, NamesAnHtmlReplyWithoutExtension)
{
    server.Add("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\nx");
    ASSERT_TRUE(http.Post(server.url("/ratings"), "waypoints=:GC1"));
    EXPECT_EQ(http.DocName(), "ratings.htm");
    EXPECT_EQ(Document("ratings.htm"), "x");
}

struct TStatusCase {
    int status;
    bool succeeds;
};

class StatusTest : public WinsockHttpCliTest, public testing::WithParamInterface<TStatusCase> { };

TEST_P(StatusTest, FailsAboveStatus401)
{
    const int status = GetParam().status;
    server.Add("HTTP/1.0 " + std::to_string(status) + " Reason\r\nContent-Length: 4\r\n\r\n:A=1");
    EXPECT_EQ(Post(), GetParam().succeeds);
    EXPECT_EQ(http.StatusCode(), status);
    EXPECT_EQ(http.ReasonPhrase(), "Reason");
}

INSTANTIATE_TEST_SUITE_P(Statuses, StatusTest,
    testing::Values(TStatusCase{200, true}, TStatusCase{203, true}, TStatusCase{399, true}, TStatusCase{400, true},
        TStatusCase{401, true}, TStatusCase{402, false}, TStatusCase{404, false}, TStatusCase{500, false},
        TStatusCase{503, false}));

TEST_F(WinsockHttpCliTest, ErrorStatusEndsTheReplyWithTheBodyThatCameWithItsHeader)
{
    for (const int status : {400, 500}) {
        // The service promises 100 bytes and keeps the connection open: only what came with
        // the header is kept, and Post does not wait for the rest.
        TScriptedWinsockServer server;
        server.Add(
            TScript{"HTTP/1.0 " + std::to_string(status) + " Bad\r\nContent-Length: 100\r\n\r\n:A=1", 4096, false});
        events.clear();
        EXPECT_EQ(http.Post(server.url(), "waypoints=:A"), status == 400) << status;
        EXPECT_EQ(Document(), ":A=1") << status;
        EXPECT_EQ(events, (TEvents{"begin api.php", "end"})) << status;
    }
}

TEST_F(WinsockHttpCliTest, AReplyWithoutBodyFiresNoDocumentEvent)
{
    const char* replies[] = {
        "HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n",
        "HTTP/1.0 204 No Content\r\n\r\n",
        "HTTP/1.0 200 OK\r\n\r\n",
        "HTTP/1.0 20", // closed before a complete status line
        "",
    };
    for (const char* reply : replies) {
        TScriptedWinsockServer server;
        server.Add(reply);
        EXPECT_TRUE(http.Post(server.url(), "waypoints=:A")) << reply;
        EXPECT_EQ(events, TEvents{}) << reply;
    }
}

TEST_F(WinsockHttpCliTest, FollowsANewLocationWithGetAndNamesTheReplyAfterIt)
{
    server.Add("HTTP/1.0 302 Found\r\nLocation: /next/ratings.txt?x=1\r\nContent-Length: 5\r\n\r\nmoved");
    server.Add("HTTP/1.0 200 OK\r\n\r\n:A=1");
    ASSERT_TRUE(Post());
    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(server.requests()[1],
        "GET /next/ratings.txt?x=1 HTTP/1.0\r\n"
        "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\n"
        "User-Agent: Mozilla/3.0 (compatible)\r\n"
        "Host: 127.0.0.1:"
            + std::to_string(server.port())
            + "\r\n"
              "\r\n");
    EXPECT_EQ(http.DocName(), "ratings.txt");
    EXPECT_EQ(Document("api.php"), "moved");
    EXPECT_EQ(Document("ratings.txt"), ":A=1");
    EXPECT_EQ(events, (TEvents{"begin api.php", "end", "begin ratings.txt", "end"}));
}

TEST_F(WinsockHttpCliTest, FollowsAnAbsoluteLocationToAnotherServer)
{
    TScriptedWinsockServer other;
    other.Add("HTTP/1.0 200 OK\r\n\r\n:A=2");
    server.Add("HTTP/1.0 301 Moved\r\nLocation: " + other.url("/v2/api.php") + "\r\n\r\n");
    ASSERT_TRUE(Post());
    EXPECT_EQ(other.requests().size(), 1u);
    EXPECT_EQ(http.DocName(), "api.php");
    EXPECT_EQ(Document(), ":A=2");
}

TEST_F(WinsockHttpCliTest, GivesUpAfterTenNewLocations)
{
    server.Add("HTTP/1.0 302 Found\r\nLocation: /api.php\r\nContent-Length: 0\r\n\r\n");
    EXPECT_FALSE(Post());
    EXPECT_EQ(http.StatusCode(), 404);
    EXPECT_EQ(server.requests().size(), 11u);
}

TEST_F(WinsockHttpCliTest, FailsOnANewLocationThatIsNoHttpAddress)
{
    server.Add("HTTP/1.0 302 Found\r\nLocation: https://127.0.0.1/api.php\r\nContent-Length: 0\r\n\r\n");
    EXPECT_FALSE(Post());
    EXPECT_EQ(http.StatusCode(), 404);
    EXPECT_EQ(server.requests().size(), 1u);
}

struct TLocationCase {
    const char* location;
    const char* name;
};

class HostileLocationTest : public WinsockHttpCliTest, public testing::WithParamInterface<TLocationCase> { };

TEST_P(HostileLocationTest, KeepsTheDocumentNameAPlainFileName)
{
    server.Add(std::string("HTTP/1.0 302 Found\r\nLocation: ") + GetParam().location + "\r\nContent-Length: 0\r\n\r\n");
    server.Add("HTTP/1.0 200 OK\r\n\r\n:A=1");
    ASSERT_TRUE(Post());
    EXPECT_EQ(http.DocName(), GetParam().name);
    EXPECT_TRUE(IsPlainFileName(http.DocName()));
    EXPECT_EQ(Document(GetParam().name), ":A=1");
}

INSTANTIATE_TEST_SUITE_P(Locations, HostileLocationTest,
    testing::Values(TLocationCase{"../../x", "x"}, TLocationCase{"/a/..", "document.htm"},
        TLocationCase{"/..%2F..%2Fx", "..%2F..%2Fx"}, TLocationCase{"..\\..\\x", "..%5C..%5Cx"},
        TLocationCase{"/etc/passwd", "passwd"}, TLocationCase{"/%2e%2e", "document.htm"},
        TLocationCase{"/a%00b%0A", "a%00b%0A"}));

TEST_F(WinsockHttpCliTest, AbortFromATimerEndsARequestWhoseBodyBegan)
{
    server.Add(TScript{"HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\n:A=1", 4096, false});
    // Cancel once the first body bytes are in, as the Cancel button would.
    TThreadTimer watch(10, [this] {
        if (Document() == ":A=1")
            http.Abort();
    });
    ASSERT_TRUE(watch.Started());
    EXPECT_FALSE(Post());
    EXPECT_EQ(http.StatusCode(), 404);
    EXPECT_EQ(events, (TEvents{"begin api.php", "end"}));
    EXPECT_EQ(Document(), ":A=1");
    EXPECT_FALSE(http.Busy());
}

TEST_F(WinsockHttpCliTest, AbortFromATimerEndsTheWaitForAServiceThatNeverAnswers)
{
    // The time-out timer of a run: it ticks only while Post dispatches the thread's messages.
    TThreadTimer timeout(10, [this] {
        if (server.requests().size() == 1)
            http.Abort();
    });
    ASSERT_TRUE(timeout.Started());
    EXPECT_FALSE(Post());
    EXPECT_EQ(http.StatusCode(), 404);
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(events, TEvents{});
    EXPECT_GE(timeout.ticks, 1);
    http.Abort(); // idle: nothing happens
    EXPECT_FALSE(http.Busy());
    EXPECT_EQ(http.StatusCode(), 404);
}

TEST_F(WinsockHttpCliTest, AHeaderCutShortByTheCloseWaitsForAbort)
{
    server.Add("HTTP/1.0 200 OK\r\nContent-Le");
    // Some ticks after the service has closed, long after the client has seen the close.
    int ticksSinceClose = 0;
    TThreadTimer timeout(10, [&] {
        if (server.answered() == 1 && ++ticksSinceClose == 5)
            http.Abort();
    });
    EXPECT_FALSE(Post());
    EXPECT_EQ(http.StatusCode(), 404);
    EXPECT_EQ(events, TEvents{});
}

TEST_F(WinsockHttpCliTest, RunsTheThreadsWindowMessagesWhileItWaits)
{
    // The server's request handler comes as a posted window message; the reply only goes out
    // once it has run, so Post would never end if it did not dispatch messages.
    int handled = -1;
    server.onRequest = [&](int index) { handled = index; };
    server.Add("HTTP/1.0 200 OK\r\n\r\n:A=1");
    ASSERT_TRUE(Post());
    EXPECT_EQ(handled, 0);
}

// A modal window (a message box, the About window) runs a message loop of its own inside a
// handler that Post dispatched. The request goes on there: its reply arrives and ends while
// that loop turns, not only once it has returned. The service here answers only once that loop
// has begun.
TEST_F(WinsockHttpCliTest, GoesOnInsideAnotherMessageLoop)
{
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof(address);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const HANDLE loopBegun = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread service([&] {
        const SOCKET connection = accept(listener, nullptr, nullptr);
        std::string request;
        char buffer[4096];
        while (request.find("waypoints=:GC1") == std::string::npos) {
            const int got = recv(connection, buffer, sizeof(buffer), 0);
            if (got <= 0)
                break;
            request.append(buffer, static_cast<std::size_t>(got));
        }
        WaitForSingleObject(loopBegun, 10000);
        const std::string reply = "HTTP/1.0 200 OK\r\n\r\n:A=1";
        send(connection, reply.data(), static_cast<int>(reply.size()), 0);
        closesocket(connection);
    });

    bool endedInsideTheLoop = false;
    bool looping = false;
    http.OnDocEnd = [&] {
        events.push_back("end");
        http.SetRcvdStream(nullptr);
        kept.current = nullptr;
        endedInsideTheLoop = looping;
    };
    bool loopRan = false;
    const TThreadTimer opensAModalWindow(10, [&] {
        if (loopRan)
            return;
        loopRan = looping = true;
        SetEvent(loopBegun);
        const UINT_PTR deadline = SetTimer(nullptr, 0, 10000, nullptr);
        MSG message;
        while (!endedInsideTheLoop && GetMessageW(&message, nullptr, 0, 0) > 0) {
            if (message.message == WM_TIMER && message.wParam == deadline)
                break;
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        KillTimer(nullptr, deadline);
        looping = false;
    });
    const bool posted
        = http.Post("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/api.php", "waypoints=:GC1");
    SetEvent(loopBegun);
    service.join();
    closesocket(listener);
    CloseHandle(loopBegun);

    EXPECT_TRUE(posted);
    EXPECT_TRUE(loopRan);
    EXPECT_TRUE(endedInsideTheLoop);
    EXPECT_EQ(Document(), ":A=1");
}

TEST_F(WinsockHttpCliTest, APostWhileBusyFailsAtOnce)
{
    bool inner = true;
    server.Add("HTTP/1.0 200 OK\r\n\r\n:A=1");
    server.onRequest = [&](int) { inner = Post("waypoints=:B"); };
    EXPECT_TRUE(Post());
    EXPECT_FALSE(inner);
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(Document(), ":A=1");
}

TEST_F(WinsockHttpCliTest, AQuitWhileWaitingFailsAsStatus404AndIsPostedAgain)
{
    server.onRequest = [](int) { PostQuitMessage(7); };
    server.Add("HTTP/1.0 200 OK\r\n\r\n:A=1");
    EXPECT_FALSE(Post());
    EXPECT_EQ(http.StatusCode(), 404);
    EXPECT_FALSE(http.Busy());
    MSG quit;
    ASSERT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(quit.wParam, 7u);
}

TEST_F(WinsockHttpCliTest, FailsAsStatus404WhenTheServiceCannotBeReached)
{
    EXPECT_FALSE(http.Post("http://127.0.0.1:" + std::to_string(UnusedPort()) + "/api.php", "waypoints=:A"));
    EXPECT_EQ(http.StatusCode(), 404);
    EXPECT_FALSE(http.Post("https://127.0.0.1/api.php", "waypoints=:A"));
    EXPECT_EQ(http.StatusCode(), 404);
    EXPECT_FALSE(http.Post("not an address", "waypoints=:A"));
    EXPECT_EQ(http.StatusCode(), 404);
    EXPECT_EQ(events, TEvents{});
}

TEST_F(WinsockHttpCliTest, ReachesTheServiceByItsName)
{
    // A name, not an address: it is looked up on a thread while Post goes on dispatching.
    server.Add("HTTP/1.0 200 OK\r\n\r\n:A=1");
    ASSERT_TRUE(http.Post("http://localhost:" + std::to_string(server.port()) + "/api.php", "waypoints=:A"));
    EXPECT_EQ(Document(), ":A=1");
    EXPECT_NE(server.requests().at(0).find("\r\nHost: localhost:"), std::string::npos);
}

TEST_F(WinsockHttpCliTest, FailsAsStatus404OnAReplyItCannotRead)
{
    const std::string replies[] = {
        "garbage\r\n\r\n",
        "HTTP/1.0 200 OK\r\nContent-Length: -1\r\n\r\n",
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
        "HTTP/1.0 200 OK\r\nX-Long: " + std::string(1 << 20, 'a') + "\r\n\r\n",
        "HTTP/1.0 200 OK\r\n" +
            [] {
                std::string lines;
                for (int i = 0; i < 1000; ++i)
                    lines += "X: 1\r\n";
                return lines;
            }()
            + "\r\n",
    };
    for (const std::string& reply : replies) {
        TScriptedWinsockServer server;
        server.Add(TScript{reply, 64 * 1024, false});
        EXPECT_FALSE(http.Post(server.url(), "waypoints=:A")) << reply.substr(0, 40);
        EXPECT_EQ(http.StatusCode(), 404);
    }
}

TEST_F(WinsockHttpCliTest, DropsTheConnectionWhenTheDocumentCannotBegin)
{
    openSucceeds = false;
    server.Add(TScript{"HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\n:A=1", 4096, false});
    EXPECT_TRUE(Post());
    EXPECT_EQ(events, (TEvents{"begin api.php", "end"}));
}

TEST_F(WinsockHttpCliTest, DropsTheConnectionWhenTheBodyCannotBeKept)
{
    kept.writeSucceeds = false;
    server.Add(TScript{"HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\n:A=1", 4096, false});
    EXPECT_TRUE(Post());
    EXPECT_EQ(events, (TEvents{"begin api.php", "end"}));
    EXPECT_EQ(Document(), ":A=1");
}

TEST_F(WinsockHttpCliTest, WithoutAReceiveStreamTheBodyIsDropped)
{
    keepBodies = false;
    server.Add("HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\n:A=1");
    EXPECT_TRUE(Post());
    EXPECT_EQ(events, (TEvents{"begin api.php", "end"}));
    EXPECT_EQ(Document(), "");
}

TEST_F(WinsockHttpCliTest, DocEndRunsTheDocumentEndHandler)
{
    http.DocEnd();
    EXPECT_EQ(events, TEvents{"end"});
}

} // namespace

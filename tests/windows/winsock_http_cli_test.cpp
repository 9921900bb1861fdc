// The Winsock transport against the contract of every transport, and what only Winsock has:
// the request going on inside another message loop, and WM_QUIT while Post waits.
#include "service/transports/winsock_http_cli.h"

#include "tests/service/http_transport_contract.h"
#include "tests/windows/thread_timer.h"

#include <windows.h>

#include <atomic>
#include <functional>

namespace {

struct TWinsockKit {
    using TClient = TWinsockHttpCli;
    using TTicker = TThreadTimer;
    using TService = TScriptedRatingService;
};

INSTANTIATE_TYPED_TEST_SUITE_P(Winsock, HttpTransportContract, TWinsockKit);

using WinsockHttpCliTest = HttpTransportContract<TWinsockKit>;

// A modal window (a message box, the About window) runs a message loop of its own inside a
// handler that Post dispatched. The request goes on there: its reply arrives and ends while
// that loop turns, not only once it has returned. The service here answers only once that loop
// has begun.
TEST_F(WinsockHttpCliTest, GoesOnInsideAnotherMessageLoop)
{
    std::atomic<bool> loopBegun{false};
    server.answer = [&](const TRatingRequest&, TServiceConnection& connection) {
        if (connection.WaitUntil([&] { return loopBegun.load(); }))
            SendAndClose(connection, "HTTP/1.0 200 OK\r\n\r\n:A=1");
    };

    bool endedInsideTheLoop = false;
    bool looping = false;
    http.OnDocEnd = [&] {
        events.push_back("end");
        http.SetRcvdStream(nullptr);
        endedInsideTheLoop = looping;
    };
    bool loopRan = false;
    const TThreadTimer opensAModalWindow(10, [&] {
        if (loopRan)
            return;
        loopRan = looping = true;
        loopBegun = true;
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
    const bool posted = Post();
    loopBegun = true;

    EXPECT_TRUE(posted);
    EXPECT_TRUE(loopRan);
    EXPECT_TRUE(endedInsideTheLoop);
    EXPECT_EQ(Reply(), ":A=1");
}

TEST_F(WinsockHttpCliTest, AQuitWhileWaitingFailsAsStatus404AndIsPostedAgain)
{
    server.onRequest = [](const TRatingRequest&) { PostQuitMessage(7); };
    server.Add("HTTP/1.0 200 OK\r\n\r\n:A=1");
    EXPECT_FALSE(Post());
    EXPECT_EQ(http.StatusCode(), 404);
    EXPECT_FALSE(http.Busy());
    MSG quit;
    ASSERT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(quit.wParam, 7u);
}

} // namespace

// The application quitting while Post waits ends the request as the client's own failure.
// A program of its own, since a quit application runs no further event loops.
#include "service/transports/qt_http_cli.h"

#include "tests/support/scratch_folder.h"
#include "tests/support/scripted_rating_service.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

TEST(QtHttpCliQuit, FailsAsStatus404WhenTheApplicationQuitsWhileWaiting)
{
    TScratchFolder folder{kAsCurrentFolder};
    TScriptedRatingService server;
    TQtHttpCli http;
    server.answer = SayNothing;
    server.onRequest = [](const TRatingRequest&) { QCoreApplication::quit(); };
    EXPECT_FALSE(http.Post(server.Url(), "waypoints=:A"));
    EXPECT_EQ(http.StatusCode(), 404);
    EXPECT_EQ(http.LastFailure().kind, THttpFailureKind::Aborted);
    EXPECT_EQ(server.Requests().size(), 1u);
    EXPECT_FALSE(http.Busy());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    // The application quits only from within its own event loop, as the program's does.
    int result = 1;
    QTimer::singleShot(0, &application, [&result] { result = RUN_ALL_TESTS(); });
    QCoreApplication::exec();
    return result;
}

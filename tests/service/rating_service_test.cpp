// The local rating service as a process: started on a free port, asked by the program's own
// exchange.
#include "core/exchange.h"
#include "core/waypoints.h"

#include "service/transports/qt_http_cli.h"
#include "service/reply_file.h"
#include "tests/support/file_contents.h"
#include "tests/support/recording_messenger.h"
#include "tests/support/scratch_folder.h"

#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// Starts the service and gives its port, or 0.
quint16 Start(QProcess& service, const std::string& ratings)
{
    // Port 0 lets the system pick a free port, so runs side by side do not collide; the real
    // number is known once the service prints it.
    service.start(
        QStringLiteral(TAVORINE_RATING_SERVICE), {"--port", "0", "--ratings", QString::fromStdString(ratings)});
    if (!service.waitForStarted())
        return 0;
    // Output may arrive in pieces, so this waits for a whole line. waitForReadyRead fails when the
    // process exits or the wait times out, which ends the loop for a service that refuses to
    // start.
    while (!service.canReadLine())
        if (!service.waitForReadyRead())
            return 0;
    const QString line = QString::fromLatin1(service.readLine()).trimmed();
    const auto match = QRegularExpression(QStringLiteral("^listening on 127\\.0\\.0\\.1:(\\d+)$")).match(line);
    return match.hasMatch() ? static_cast<quint16>(match.captured(1).toUInt()) : 0;
}

TEST(RatingService, AnswersTheProgramsRequestsFromItsRatingsFile)
{
    TScratchFolder folder{kAsCurrentFolder};
    // The blank line, the comment and the space before 3/5 test the service's reading of the file;
    // GCOTHER is rated but not asked for, so it must not turn up in the reply.
    WriteBytes(folder / "ratings.csv", "code,rating\nGCTAV01,4.5\n\n# comment\nGCTAV02, 3/5\nGCOTHER,1\n");
    QProcess service;
    const quint16 port = Start(service, folder / "ratings.csv");
    ASSERT_NE(port, 0) << service.readAllStandardError().constData();
    const std::string serviceUrl = "http://127.0.0.1:" + std::to_string(port) + "/api.php";

    // Declared before replyFile, which is built on it, so it is destroyed after it.
    TQtHttpCli http;
    TReplyFile replyFile(http, folder.path().string());
    BindReplyFile(http, replyFile);
    TRecordingMessenger messenger;
    TWaypoints waypoints;
    for (const char* code : {"GCTAV01", "GCTAV02", "GCTAV03"})
        waypoints.AddWaypoint(code);
    const unsigned char cancel = 0;
    TRatingsExchange exchange(replyFile, serviceUrl, messenger);
    waypoints.FetchRatings(exchange, &cancel);

    EXPECT_TRUE(messenger.messages.empty());
    // The codes come back in the reverse of the order they were added, not in file order, and
    // GCTAV03 is left out because it has no rating.
    EXPECT_EQ(ReadBytes(replyFile.RunFolder() + "/api.php"), ":GCTAV02=3/5:GCTAV01=4.5\r\n");
    EXPECT_EQ(waypoints.FindRating("GCTAV01"), "4.5");
    EXPECT_EQ(waypoints.FindRating("GCTAV02"), "3/5");
    EXPECT_EQ(waypoints.FindRating("GCTAV03"), "");

    // Anything but the protocol's request is no success.
    EXPECT_FALSE(http.Post("http://127.0.0.1:" + std::to_string(port) + "/other.php", "waypoints=:GCTAV01"));
    EXPECT_EQ(http.StatusCode(), 404);
    service.kill();
    service.waitForFinished();
}

TEST(RatingService, RefusesARatingsFileItCannotRead)
{
    TScratchFolder folder{kAsCurrentFolder};
    QProcess service;
    EXPECT_EQ(Start(service, folder / "missing.csv"), 0);
    service.waitForFinished();
    // A process that never launched would also make Start return 0; exit code 1 shows that the
    // service ran and refused.
    EXPECT_EQ(service.exitCode(), 1);
}

} // namespace

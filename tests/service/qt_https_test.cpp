// What only https has, on the Qt transport: the certificate's checks and their causes, the
// relocations between http and https, TLS services that break the handshake, and whole runs
// inside TLS. The test process trusts the test authority (trusted_test_authority.h); the
// services are the scripted one's TLS side on 127.0.0.1.
#include "service/ratings_job.h"
#include "service/transports/qt_http_cli.h"

#include "core/waypoints.h"
#include "tests/service/trusted_test_authority.h"
#include "tests/support/file_contents.h"
#include "tests/support/gpx_builder.h"
#include "tests/support/recording_window.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/scripted_rating_service.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

const std::string kFailed = "Failed to get ratings data from the web site. Please try again.";

class QtHttpsTest : public testing::Test {
protected:
    QtHttpsTest() { TrustTestAuthority(); }

    // Posts to `url` while a watch aborts the request after `abortAfterMs`, as the run's
    // time-out would; returns how long Post took.
    std::chrono::milliseconds PostWithin(const std::string& url, int abortAfterMs)
    {
        QTimer watch;
        watch.setSingleShot(true);
        QObject::connect(&watch, &QTimer::timeout, [this] { http.Abort(); });
        watch.start(abortAfterMs);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(http.Post(url, "waypoints=:GC1"));
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    }

    TQtHttpCli http;
};

// Longer than any of these takes on its own, and far shorter than a run's time-out.
constexpr int kWatchMs = 10000;

TEST_F(QtHttpsTest, RefusesACertificateThatDoesNotHoldAndSaysWhy)
{
    struct TCertificateCase {
        const char* identity;
        THttpFailureKind kind;
    };
    const TCertificateCase cases[] = {
        {"untrusted", THttpFailureKind::CertificateUntrusted},
        {"expired", THttpFailureKind::CertificateExpired},
        {"other-host", THttpFailureKind::CertificateWrongHost},
    };
    for (const TCertificateCase& c : cases) {
        SCOPED_TRACE(c.identity);
        TScriptedRatingService server(TestTlsIdentity(c.identity));
        PostWithin(server.Url("/api.php", "localhost"), kWatchMs);
        const THttpFailure failure = http.LastFailure();
        EXPECT_EQ(failure.kind, c.kind);
        EXPECT_EQ(failure.host, "localhost");
        EXPECT_EQ(failure.address, server.Url("/api.php", "localhost"));
        EXPECT_EQ(http.StatusCode(), 404);
        // Nothing of the request went to a service it could not be sure of.
        EXPECT_EQ(server.RequestCount(), 0);
    }
}

TEST_F(QtHttpsTest, AcceptsTheCertificateOfTheAddressItsHostNames)
{
    for (const char* host : {"localhost", "127.0.0.1"}) {
        SCOPED_TRACE(host);
        TScriptedTlsService server;
        EXPECT_TRUE(http.Post(server.Url("/api.php", host), "waypoints=:GC1"));
        EXPECT_EQ(http.LastFailure().kind, THttpFailureKind::None);
        EXPECT_EQ(server.RequestCount(), 1);
    }
}

TEST_F(QtHttpsTest, DoesNotFollowANewLocationFromHttpsToHttp)
{
    TScriptedRatingService plain;
    TScriptedTlsService secure;
    secure.Add("HTTP/1.0 302 Found\r\nLocation: " + plain.Url() + "\r\nContent-Length: 0\r\n\r\n");
    EXPECT_FALSE(http.Post(secure.Url(), "waypoints=:GC1"));
    EXPECT_EQ(http.LastFailure().kind, THttpFailureKind::InsecureRelocation);
    EXPECT_EQ(http.LastFailure().address, plain.Url());
    EXPECT_EQ(plain.RequestCount(), 0);
}

TEST_F(QtHttpsTest, FollowsANewLocationFromHttpToHttps)
{
    TScriptedRatingService plain;
    TScriptedTlsService secure;
    plain.Add("HTTP/1.0 301 Moved\r\nLocation: " + secure.Url("/v2/api.php") + "\r\nContent-Length: 0\r\n\r\n");
    secure.Add("HTTP/1.0 200 OK\r\n\r\n:GC1=4.5");
    EXPECT_TRUE(http.Post(plain.Url(), "waypoints=:GC1"));
    ASSERT_EQ(secure.Requests().size(), 1u);
    EXPECT_EQ(secure.Requests()[0].method, "GET");
    EXPECT_EQ(secure.Requests()[0].path, "/v2/api.php");
}

// A relocation without a scheme stays inside TLS.
TEST_F(QtHttpsTest, ARelativeNewLocationStaysSecure)
{
    TScriptedTlsService secure;
    secure.Add("HTTP/1.0 302 Found\r\nLocation: /next.txt\r\nContent-Length: 0\r\n\r\n");
    secure.Add("HTTP/1.0 200 OK\r\n\r\n:GC1=4.5");
    EXPECT_TRUE(http.Post(secure.Url(), "waypoints=:GC1"));
    EXPECT_EQ(secure.RequestCount(), 2);
    EXPECT_EQ(http.LastFailure().address, secure.Url("/next.txt"));
}

// A service at an https address that breaks the handshake ends the request on its own, long
// before the run's time-out; one that stays silent is ended by it, as a silent http service is.
TEST_F(QtHttpsTest, AServiceThatBreaksTheHandshakeEndsTheRequest)
{
    struct TBreakCase {
        const char* name;
        TScriptedRatingService::TRawAnswer answer;
    };
    const TBreakCase cases[] = {
        {"Garbage", [](TServiceConnection& c) { SendAndClose(c, "garbage\r\n\r\n" + std::string(4096, '\x17')); }},
        {"HttpInsteadOfTls", [](TServiceConnection& c) { SendAndClose(c, HttpReply("200 OK", ":GC1=4.5")); }},
        {"CloseMidHandshake",
            [](TServiceConnection& c) {
                c.Pause(std::chrono::milliseconds(50));
                c.Close();
            }},
        // A TLS record header that promises more than ever comes, then the close.
        {"CutRecord", [](TServiceConnection& c) { SendAndClose(c, std::string("\x16\x03\x03\x40\x00\x02", 6)); }},
    };
    for (const TBreakCase& c : cases) {
        SCOPED_TRACE(c.name);
        TScriptedTlsService server;
        server.rawAnswer = c.answer;
        const auto took = PostWithin(server.Url(), kWatchMs);
        EXPECT_EQ(http.LastFailure().kind, THttpFailureKind::TlsFailed);
        EXPECT_LT(took.count(), kWatchMs);
        EXPECT_FALSE(http.Busy());
    }
}

TEST_F(QtHttpsTest, AServiceSilentInTheHandshakeIsEndedByTheTimeOut)
{
    TScriptedTlsService server;
    server.rawAnswer = [](TServiceConnection&) {};
    PostWithin(server.Url(), 200);
    EXPECT_EQ(http.LastFailure().kind, THttpFailureKind::Aborted);
    EXPECT_FALSE(http.Busy());
}

// Whole runs as a front end makes them: over https the file gets the very bytes it gets over
// http; a certificate refused leaves it as it was, with the run's warning.
class QtHttpsRunTest : public QtHttpsTest {
protected:
    QtHttpsRunTest() { fs::create_directory(scratch.path() / "tmp"); }

    // Rates a copy of the file against `url`; the copy's bytes afterwards.
    std::string RateAt(const std::string& url, const std::string& name, TAddRatingsOutcome expected)
    {
        const fs::path gpx = scratch.path() / name;
        WriteBytes(gpx, original);
        TLog log;
        TRecordingWindow window(log);
        TWaypoints waypoints;
        TRatingsJob job(waypoints, window, http, {url, (scratch.path() / "tmp").string()});
        EXPECT_EQ(job.AddRatings(gpx.string()), expected);
        messages = window.messenger.messages;
        return ReadBytes(gpx);
    }

    TScratchFolder scratch;
    const std::string original = PocketQueryWith({"GCTLS01", "GCTLS02", "GCTLS03"});
    std::vector<TRecordingMessenger::TMessage> messages;
};

TEST_F(QtHttpsRunTest, RatesAFileWithTheSameBytesAsOverHttp)
{
    TScriptedRatingService plain;
    TScriptedTlsService secure;
    plain.ratings = secure.ratings = {{"GCTLS01", "4.5"}, {"GCTLS03", "1"}};
    plain.rating = secure.rating = "";
    const std::string overHttp = RateAt(plain.Url(), "plain.gpx", TAddRatingsOutcome::Rewritten);
    const std::string overHttps
        = RateAt(secure.Url("/api.php", "localhost"), "secure.gpx", TAddRatingsOutcome::Rewritten);
    EXPECT_NE(overHttp, original);
    EXPECT_EQ(overHttps, overHttp);
    ASSERT_EQ(secure.Requests().size(), 1u);
    EXPECT_EQ(secure.Requests()[0].body, plain.Requests()[0].body);
}

TEST_F(QtHttpsRunTest, ARefusedCertificateLeavesTheFileUntouched)
{
    for (const char* identity : {"untrusted", "expired", "other-host"}) {
        SCOPED_TRACE(identity);
        TScriptedRatingService server(TestTlsIdentity(identity));
        EXPECT_EQ(RateAt(server.Url("/api.php", "localhost"), "caches.gpx", TAddRatingsOutcome::NoRatings), original);
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages.front().first.substr(0, kFailed.size()), kFailed);
        EXPECT_EQ(server.RequestCount(), 0);
    }
}

} // namespace

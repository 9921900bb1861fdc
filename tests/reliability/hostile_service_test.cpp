// The whole Add Ratings run, with the real HTTP client and reply file, against rating services
// that misbehave: garbage, replies cut short, headers without end, absurd lengths, broken
// chunks, floods, trickles, relocations without end or to odd places. Whatever they send, the
// run must end in the outcome the program promises (one message per batch, or silence, or the
// time-out), hold no more than a bounded amount of memory, and write nothing but plain file
// names in the current folder.

#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/add_ratings.h"
#include "core/messenger.h"
#include "core/waypoints.h"
#include "service/document_name.h"
#include "service/qt_http_cli.h"
#include "service/reply_file.h"
#include "tests/reliability/local_rating_service.h"
#include "tests/reliability/pocket_query.h"
#include "tests/reliability/process_memory.h"
#include "tests/service/service_url_override.h"
#include "tests/support/scratch_folder.h"

#if defined(__SANITIZE_ADDRESS__)
// Freed memory waits in AddressSanitizer's quarantine before it is reused; a small one keeps
// the peak of this process about the program's memory, not the sanitizer's.
extern "C" const char* __asan_default_options()
{
    return "quarantine_size_mb=16";
}
#endif

namespace fs = std::filesystem;

namespace {

constexpr const char* kFailed = "Failed to get ratings data from the web site. Please try again.";
constexpr const char* kTimedOut = "Failed to connect to site.";
constexpr const char* kNoRatings = "No ratings found for the waypoints in the GPX file";
constexpr const char* kUpdated = "GPX File updated with ratings";

// 150 caches and their 150 parking waypoints: two batches, of 250 names and of 50.
constexpr int kCaches = 150;
constexpr qint64 kHundredMegabytes = 100LL * 1024 * 1024;
// What a run may hold beyond what it held before, whatever the service sends.
constexpr std::size_t kMemoryBound = 48u * 1024 * 1024;
// Long enough that no case which ends by itself comes near it, even under a sanitizer.
constexpr int kGenerousTimeoutMs = 20000;
// For the services that never finish: the time-out is what ends them.
constexpr int kShortTimeoutMs = 1500;

using TMessages = std::vector<std::string>;

// The window of a run, as far as the run needs one: counters are ignored, messages recorded,
// and a real timer plays the time-out.
class TTestWindow : public TAddRatingsWindow, private TMessenger {
public:
    TTestWindow(THttpCli& http, int timeoutMs) : http_(http) { timeouttimer.setInterval(timeoutMs); }

    void SetWaypointsText(const std::string&) override {}
    void SetRatingsText(const std::string&) override {}
    void SetPcentText(const std::string&) override {}
    void SetStatusText(const std::string&) override {}
    void ResetInfo() override {}
    void EnableAddRatings(bool) override {}
    void EnableCancel(bool) override {}
    void StartTimeoutTimer() override { timeouttimer.start(); }
    void StopTimeoutTimer() override { timeouttimer.stop(); }
    bool IsOptionBeginningChecked() const override { return false; }
    bool IsOptionEndChecked() const override { return true; }
    THttpCli& Http() override { return http_; }
    TMessenger& Messenger() override { return *this; }

    QTimer timeouttimer;
    TMessages messages;

private:
    void ShowMessage(const std::string& text, TMessageIcon) override { messages.push_back(text); }

    THttpCli& http_;
};

// How the service answers one request. `last_post` holds the latest POST, so that a GET after
// a relocation can still rate its codes.
using TAnswer = std::function<void(const TRatingRequest& request, QTcpSocket* socket, const TRatingRequest& last_post,
                                   TLocalRatingService& service)>;

struct THostileCase {
    const char* title;
    TAnswer answer;
    TAddRatingsOutcome outcome;
    TMessages messages;
    // The files the run may leave in the current folder.
    std::set<std::string> current_folder;
    int timeout_ms = kGenerousTimeoutMs;
};

void PrintTo(const THostileCase& c, std::ostream* out)
{
    *out << c.title;
}

QByteArray RatingsBody(const TRatingRequest& post)
{
    return TLocalRatingService::RatingsLine(post, "3.5") + "\r\n";
}

TAnswer Send(const QByteArray& bytes)
{
    return [bytes](const TRatingRequest&, QTcpSocket* socket, const TRatingRequest&, TLocalRatingService&) {
        SendAndClose(socket, bytes);
    };
}

// A relocation on the POST, and the ratings on the GET that follows it.
TAnswer RelocateTo(const QByteArray& location)
{
    return [location](const TRatingRequest& request, QTcpSocket* socket, const TRatingRequest& post,
                      TLocalRatingService&) {
        if (request.method == "POST")
            SendAndClose(socket, "HTTP/1.0 302 Found\r\nLocation: " + location + "\r\nContent-Length: 0\r\n\r\n");
        else
            SendAndClose(socket, HttpReply("200 OK", RatingsBody(post)));
    };
}

QByteArray BinaryGarbage(int size)
{
    QByteArray bytes;
    unsigned state = 77;
    while (bytes.size() < size) {
        state = state * 1103515245u + 12345u;
        const char byte = static_cast<char>((state >> 16) & 0xff);
        if (byte != '\n')
            bytes += byte;
    }
    return bytes;
}

const THostileCase kCases[] = {
    {"GarbageLines", Send("<html><body>Service unavailable</body></html>\r\n\r\n"), TAddRatingsOutcome::NoRatings,
     {kFailed, kFailed, kNoRatings}, {}},
    // A connection that closes before a whole status line is a reply without a body.
    {"ShortGarbageWithoutLineEnd", Send(BinaryGarbage(2000)), TAddRatingsOutcome::NoRatings, {kNoRatings}, {}},
    {"LongGarbageWithoutLineEnd", Send(BinaryGarbage(200000)), TAddRatingsOutcome::NoRatings,
     {kFailed, kFailed, kNoRatings}, {}},
    {"StatusLineCutShort", Send("HTTP/1.0 20"), TAddRatingsOutcome::NoRatings, {kNoRatings}, {}},
    {"HeaderCutShortAndHeld",
     [](const TRatingRequest&, QTcpSocket* socket, const TRatingRequest&, TLocalRatingService&) {
         SendAndHold(socket, "HTTP/1.0 200 OK\r\nContent-Type: text/pl");
     },
     TAddRatingsOutcome::Cancelled, {kTimedOut}, {}, kShortTimeoutMs},
    {"HeaderCutShortAndClosed", Send("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n"), TAddRatingsOutcome::Cancelled,
     {kTimedOut}, {}, kShortTimeoutMs},
    {"HeadersThatNeverEnd",
     [](const TRatingRequest&, QTcpSocket* socket, const TRatingRequest&, TLocalRatingService&) {
         SendStream(socket, "HTTP/1.0 200 OK\r\n", kHundredMegabytes, "X-Filler: more and more\r\n");
     },
     TAddRatingsOutcome::NoRatings, {kFailed, kFailed, kNoRatings}, {}},
    {"HeaderLineOfOneMegabyte",
     [](const TRatingRequest&, QTcpSocket* socket, const TRatingRequest& post, TLocalRatingService&) {
         SendAndClose(socket, "HTTP/1.0 200 OK\r\nX-Big: " + QByteArray(1024 * 1024, 'a') + "\r\n\r\n" + RatingsBody(post));
     },
     TAddRatingsOutcome::NoRatings, {kFailed, kFailed, kNoRatings}, {}},
    {"NegativeContentLength",
     [](const TRatingRequest&, QTcpSocket* socket, const TRatingRequest& post, TLocalRatingService&) {
         SendAndClose(socket, "HTTP/1.0 200 OK\r\nContent-Length: -5\r\n\r\n" + RatingsBody(post));
     },
     TAddRatingsOutcome::NoRatings, {kFailed, kFailed, kNoRatings}, {}},
    {"ContentLengthBeyondAnyNumber",
     [](const TRatingRequest&, QTcpSocket* socket, const TRatingRequest& post, TLocalRatingService&) {
         SendAndClose(socket, "HTTP/1.0 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\n" + RatingsBody(post));
     },
     TAddRatingsOutcome::NoRatings, {kFailed, kFailed, kNoRatings}, {}},
    // A terabyte is announced and a line arrives: the body ends with the connection, and the
    // client never sets memory aside for what was announced.
    {"HugeContentLength",
     [](const TRatingRequest&, QTcpSocket* socket, const TRatingRequest& post, TLocalRatingService&) {
         SendAndClose(socket, "HTTP/1.0 200 OK\r\nContent-Length: 1099511627776\r\n\r\n" + RatingsBody(post));
     },
     TAddRatingsOutcome::Rewritten, {kUpdated}, {"api.php"}},
    {"BrokenChunkedBody",
     [](const TRatingRequest&, QTcpSocket* socket, const TRatingRequest& post, TLocalRatingService&) {
         const QByteArray body = RatingsBody(post);
         SendAndClose(socket, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                  + QByteArray::number(body.size(), 16) + "\r\n" + body + "\r\nzz\r\n");
     },
     TAddRatingsOutcome::NoRatings, {kFailed, kFailed, kNoRatings}, {"api.php"}},
    {"HundredMegabyteBody",
     [](const TRatingRequest&, QTcpSocket* socket, const TRatingRequest& post, TLocalRatingService&) {
         const QByteArray line = RatingsBody(post);
         SendStream(socket, "HTTP/1.0 200 OK\r\nContent-Length: " + QByteArray::number(line.size() + kHundredMegabytes)
                                + "\r\n\r\n" + line,
                    kHundredMegabytes, "more of the reply that nobody reads\r\n");
     },
     TAddRatingsOutcome::Rewritten, {kUpdated}, {"api.php"}},
    // The first line itself never ends: its entries still count, and it is not held whole.
    {"HundredMegabyteFirstLine",
     [](const TRatingRequest&, QTcpSocket* socket, const TRatingRequest& post, TLocalRatingService&) {
         SendStream(socket, "HTTP/1.0 200 OK\r\n\r\n" + TLocalRatingService::RatingsLine(post, "3.5") + ":",
                    kHundredMegabytes, "noequalssign:");
     },
     TAddRatingsOutcome::Rewritten, {kUpdated}, {"api.php"}},
    {"OneBytePerSecond",
     [](const TRatingRequest&, QTcpSocket* socket, const TRatingRequest& post, TLocalRatingService&) {
         SendSlowly(socket, HttpReply("200 OK", RatingsBody(post)), 1000);
     },
     TAddRatingsOutcome::Cancelled, {kTimedOut}, {}, kShortTimeoutMs},
    {"EndlessRelocation", Send("HTTP/1.0 302 Found\r\nLocation: /api.php?again\r\nContent-Length: 0\r\n\r\n"),
     TAddRatingsOutcome::NoRatings, {kFailed, kFailed, kNoRatings}, {}},
    {"RelocationUpTwoFolders", RelocateTo("../../x"), TAddRatingsOutcome::Rewritten, {kUpdated}, {"x"}},
    {"RelocationWithBackslashes", RelocateTo("..\\x"), TAddRatingsOutcome::Rewritten, {kUpdated}, {"..%5Cx"}},
    {"RelocationToEncodedDots", RelocateTo("/..%2F..%2Fx"), TAddRatingsOutcome::Rewritten, {kUpdated}, {"..%2F..%2Fx"}},
    {"RelocationToAbsolutePath", RelocateTo("/etc/passwd"), TAddRatingsOutcome::Rewritten, {kUpdated}, {"passwd"}},
    {"RelocationToAFolder", RelocateTo("/some/folder/"), TAddRatingsOutcome::Rewritten, {kUpdated}, {"document.htm"}},
    {"RelocationToAFile", RelocateTo("file:///tmp/x"), TAddRatingsOutcome::NoRatings, {kFailed, kFailed, kNoRatings}, {}},
};

class HostileServiceTest : public testing::TestWithParam<THostileCase> {
protected:
    HostileServiceTest() : scratch_(true)
    {
        fs::create_directories(current_folder());
        fs::create_directories(root() / "gpx");
        WriteBytes(gpx_path(), original_);
        previous_folder_ = fs::current_path();
        fs::current_path(current_folder());
    }
    ~HostileServiceTest() override { fs::current_path(previous_folder_); }

    fs::path root() const { return scratch_.path(); }
    // Deep enough that a name climbing out of it would still land inside the scratch folder.
    fs::path current_folder() const { return root() / "a" / "b" / "work"; }
    std::string gpx_path() const { return (root() / "gpx" / "caches.gpx").string(); }

    // Every file under the scratch folder, relative to it.
    std::set<std::string> FilesEverywhere() const
    {
        std::set<std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(root())) {
            if (!entry.is_directory())
                files.insert(fs::relative(entry.path(), root()).string());
        }
        return files;
    }

    TScratchFolder scratch_;
    const std::string original_ = PocketQuery(kCaches, 1600);
    fs::path previous_folder_;
};

TEST_P(HostileServiceTest, EndsAsPromisedWithBoundedMemoryAndPlainFiles)
{
    const THostileCase& c = GetParam();
    TLocalRatingService service;
    TRatingRequest last_post;
    service.answer = [&](const TRatingRequest& request, QTcpSocket* socket) {
        if (request.method == "POST")
            last_post = request;
        c.answer(request, socket, last_post, service);
    };
    const TServiceUrlOverride url(service.Url().toStdString());

    TWaypoints waypoints;
    TQtHttpCli http;
    TReplyFile reply_file(http);
    BindReplyFile(http, reply_file);
    TTestWindow window(http, c.timeout_ms);
    TAddRatings run(waypoints, window);
    QObject::connect(&window.timeouttimer, &QTimer::timeout, [&run] { run.timeouttimerTimer(); });

    const bool measured = ResetPeakMemory() && PeakMemoryBytes().has_value();
    const std::size_t before = measured ? *PeakMemoryBytes() : 0;
    const TAddRatingsOutcome outcome = run.AddRatings(gpx_path());
    const std::size_t peak = measured ? *PeakMemoryBytes() : 0;

    EXPECT_EQ(static_cast<int>(outcome), static_cast<int>(c.outcome));
    EXPECT_EQ(window.messages, c.messages);
    EXPECT_FALSE(http.Busy());
    if (measured) {
        EXPECT_LT(peak - before, kMemoryBound) << "peak grew from " << before << " to " << peak;
    } else {
        std::cout << "peak memory not measured on this system\n";
    }

    // The GPX file is the original, or the original with a rating on every cache.
    const std::string gpx = ReadBytes(gpx_path());
    if (c.outcome == TAddRatingsOutcome::Rewritten) {
        std::size_t tags = 0;
        for (std::size_t at = 0; (at = gpx.find(" (3.5)", at)) != std::string::npos; ++at)
            ++tags;
        EXPECT_EQ(tags, 2u * kCaches);
    } else {
        EXPECT_EQ(gpx, original_);
    }

    // Nothing outside the current folder but the GPX file, and only plain names inside it. A
    // reply file is certain only where it was read; a failed reply may or may not have begun
    // one, as its bytes happened to arrive.
    std::set<std::string> outside;
    std::set<std::string> inside;
    for (const std::string& file : FilesEverywhere()) {
        const fs::path path(file);
        if (path.parent_path() == fs::path("a") / "b" / "work")
            inside.insert(path.filename().string());
        else
            outside.insert(file);
    }
    EXPECT_EQ(outside, std::set<std::string>{"gpx/caches.gpx"});
    for (const std::string& name : inside) {
        EXPECT_TRUE(IsPlainFileName(name)) << name;
        EXPECT_TRUE(c.current_folder.count(name) == 1) << "unexpected file " << name;
    }
    if (c.outcome == TAddRatingsOutcome::Rewritten) {
        EXPECT_EQ(inside, c.current_folder);
    }
}

INSTANTIATE_TEST_SUITE_P(Services, HostileServiceTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<THostileCase>& info) { return std::string(info.param.title); });

// A relocation loop is cut at the same number of hops on every batch.
TEST(HostileServiceRelocationTest, EachBatchFollowsTenRelocationsThenFails)
{
    TScratchFolder scratch(true);
    const fs::path previous = fs::current_path();
    fs::current_path(scratch.path());
    WriteBytes(scratch / "caches.gpx", PocketQuery(kCaches, 1600));

    TLocalRatingService service;
    service.answer = [](const TRatingRequest&, QTcpSocket* socket) {
        SendAndClose(socket, "HTTP/1.0 301 Moved\r\nLocation: /api.php\r\n\r\n");
    };
    const TServiceUrlOverride url(service.Url().toStdString());
    TWaypoints waypoints;
    TQtHttpCli http;
    TReplyFile reply_file(http);
    BindReplyFile(http, reply_file);
    TTestWindow window(http, kGenerousTimeoutMs);
    TAddRatings run(waypoints, window);
    run.AddRatings(scratch / "caches.gpx");
    fs::current_path(previous);

    // Two batches, each its POST and ten relocations followed.
    EXPECT_EQ(service.RequestCount(), 2 * (1 + TQtHttpCli::kMaxRelocations));
    EXPECT_EQ(window.messages, (TMessages{kFailed, kFailed, kNoRatings}));
}

} // namespace

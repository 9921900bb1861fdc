// The whole Add Ratings run, with the real HTTP client and reply file, against rating services
// that misbehave: garbage, replies cut short, headers without end, absurd lengths, broken
// chunks, floods, trickles, bodies without end, relocations without end or onto the user's own
// files. Whatever they send, the run must end in the outcome the program promises (one message
// per batch, or silence, or the time-out), hold no more than a bounded amount of memory, leave
// the current folder (the GPX file's own, as the file dialog leaves it) and everything in it
// as it was, and leave no reply behind.

#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/common/message_text.h"
#include "core/add_ratings.h"
#include "core/messenger.h"
#include "core/waypoints.h"
#include "service/http/document_name.h"
#include "service/transports/qt_http_cli.h"
#include "service/reply_file.h"
#include "tests/reliability/process_memory.h"
#include "tests/support/file_contents.h"
#include "tests/support/gpx_builder.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/scripted_rating_service.h"

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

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
constexpr qint64 kGibibyte = 1024LL * 1024 * 1024;
// What a run may hold beyond what it held before, whatever the service sends.
constexpr std::size_t kMemoryBound = 48u * 1024 * 1024;
// Long enough that no case which ends by itself comes near it, even under a sanitizer.
constexpr int kGenerousTimeoutMs = 20000;
// For the services that never finish: the time-out is what ends them.
constexpr int kShortTimeoutMs = 1500;

using TMessages = std::vector<std::string>;

// The window of a run, as far as the run needs one: counters are ignored, messages recorded,
// and a real timer plays the time-out.
class TTestWindow : public TAddRatingsWindow {
public:
    explicit TTestWindow(int timeoutMs) { timeouttimer.setInterval(timeoutMs); }

    void SetWaypointsText(const std::string&) override { }
    void SetRatingsText(const std::string&) override { }
    void SetPcentText(const std::string&) override { }
    void SetStatusText(TStatusId) override { }
    void ResetInfo() override { }
    void EnableAddRatings(bool) override { }
    void EnableCancel(bool) override { }
    void StartTimeoutTimer() override { timeouttimer.start(); }
    void StopTimeoutTimer() override { timeouttimer.stop(); }
    std::optional<TPlacement> ChosenPlacement() const override { return TPlacement::end; }
    // The first lines only: what each run says is checked here, why it says so where the
    // causes are.
    void ShowMessage(const std::string& text, TMessageIcon) override
    {
        messages.push_back(text.substr(0, text.find('\n')));
    }
    void Report(const TMessage& message) override { ShowInWords(*this, message); }

    QTimer timeouttimer;
    TMessages messages;
};

// How the service answers one request. `last_post` holds the latest POST, so that a GET after
// a relocation can still rate its codes.
using TAnswer = std::function<void(const TRatingRequest& request, TServiceConnection& connection,
    const TRatingRequest& last_post, TScriptedRatingService& service)>;

struct THostileCase {
    const char* title;
    TAnswer answer;
    TAddRatingsOutcome outcome;
    TMessages messages;
    int timeout_ms = kGenerousTimeoutMs;
};

void PrintTo(const THostileCase& c, std::ostream* out)
{
    *out << c.title;
}

std::string RatingsBody(const TRatingRequest& post)
{
    return TScriptedRatingService::RatingsLine(post, "3.5") + "\r\n";
}

TAnswer Send(const std::string& bytes)
{
    return [bytes](const TRatingRequest&, TServiceConnection& connection, const TRatingRequest&,
               TScriptedRatingService&) { SendAndClose(connection, bytes); };
}

// A relocation on the POST, and the ratings on the GET that follows it.
TAnswer RelocateTo(const std::string& location)
{
    return [location](const TRatingRequest& request, TServiceConnection& connection, const TRatingRequest& post,
               TScriptedRatingService&) {
        if (request.method == "POST")
            SendAndClose(connection, "HTTP/1.0 302 Found\r\nLocation: " + location + "\r\nContent-Length: 0\r\n\r\n");
        else
            SendAndClose(connection, HttpReply("200 OK", RatingsBody(post)));
    };
}

std::string Hex(std::size_t number)
{
    char digits[32];
    std::snprintf(digits, sizeof digits, "%zx", number);
    return digits;
}

std::string BinaryGarbage(std::size_t size)
{
    std::string bytes;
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
        {kFailed, kNoRatings}},
    // A connection that closes before a whole status line is a reply without a body.
    {"ShortGarbageWithoutLineEnd", Send(BinaryGarbage(2000)), TAddRatingsOutcome::NoRatings, {kNoRatings}},
    {"LongGarbageWithoutLineEnd", Send(BinaryGarbage(200000)), TAddRatingsOutcome::NoRatings, {kFailed, kNoRatings}},
    {"StatusLineCutShort", Send("HTTP/1.0 20"), TAddRatingsOutcome::NoRatings, {kNoRatings}},
    {"HeaderCutShortAndHeld",
        [](const TRatingRequest&, TServiceConnection& connection, const TRatingRequest&, TScriptedRatingService&) {
            SendAndHold(connection, "HTTP/1.0 200 OK\r\nContent-Type: text/pl");
        },
        TAddRatingsOutcome::Cancelled, {kTimedOut}, kShortTimeoutMs},
    {"HeaderCutShortAndClosed", Send("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n"), TAddRatingsOutcome::Cancelled,
        {kTimedOut}, kShortTimeoutMs},
    {"HeadersThatNeverEnd",
        [](const TRatingRequest&, TServiceConnection& connection, const TRatingRequest&, TScriptedRatingService&) {
            SendStream(connection, "HTTP/1.0 200 OK\r\n", kHundredMegabytes, "X-Filler: more and more\r\n");
        },
        TAddRatingsOutcome::NoRatings, {kFailed, kNoRatings}},
    {"HeaderLineOfOneMegabyte",
        [](const TRatingRequest&, TServiceConnection& connection, const TRatingRequest& post, TScriptedRatingService&) {
            SendAndClose(connection,
                "HTTP/1.0 200 OK\r\nX-Big: " + std::string(1024 * 1024, 'a') + "\r\n\r\n" + RatingsBody(post));
        },
        TAddRatingsOutcome::NoRatings, {kFailed, kNoRatings}},
    {"NegativeContentLength",
        [](const TRatingRequest&, TServiceConnection& connection, const TRatingRequest& post, TScriptedRatingService&) {
            SendAndClose(connection, "HTTP/1.0 200 OK\r\nContent-Length: -5\r\n\r\n" + RatingsBody(post));
        },
        TAddRatingsOutcome::NoRatings, {kFailed, kNoRatings}},
    {"ContentLengthBeyondAnyNumber",
        [](const TRatingRequest&, TServiceConnection& connection, const TRatingRequest& post, TScriptedRatingService&) {
            SendAndClose(
                connection, "HTTP/1.0 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\n" + RatingsBody(post));
        },
        TAddRatingsOutcome::NoRatings, {kFailed, kNoRatings}},
    // A terabyte is announced and a line arrives: the body ends with the connection, and the
    // client never sets memory aside for what was announced.
    {"HugeContentLength",
        [](const TRatingRequest&, TServiceConnection& connection, const TRatingRequest& post, TScriptedRatingService&) {
            SendAndClose(connection, "HTTP/1.0 200 OK\r\nContent-Length: 1099511627776\r\n\r\n" + RatingsBody(post));
        },
        TAddRatingsOutcome::Rewritten, {kUpdated}},
    {"BrokenChunkedBody",
        [](const TRatingRequest&, TServiceConnection& connection, const TRatingRequest& post, TScriptedRatingService&) {
            const std::string body = RatingsBody(post);
            SendAndClose(connection,
                "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + Hex(body.size()) + "\r\n" + body
                    + "\r\nzz\r\n");
        },
        TAddRatingsOutcome::NoRatings, {kFailed, kNoRatings}},
    // Only the first line is read, and storing more would only fill the disk: a reply past the
    // bound keeps its first line when that came whole, stores nothing after it, and rates.
    {"FirstLineThenSeventeenMegabytes",
        [](const TRatingRequest&, TServiceConnection& connection, const TRatingRequest& post, TScriptedRatingService&) {
            SendStream(connection, "HTTP/1.0 200 OK\r\n\r\n" + RatingsBody(post), 17LL * 1024 * 1024, "x");
        },
        TAddRatingsOutcome::Rewritten, {kUpdated}},
    {"HundredMegabyteBody",
        [](const TRatingRequest&, TServiceConnection& connection, const TRatingRequest& post, TScriptedRatingService&) {
            const std::string line = RatingsBody(post);
            SendStream(connection,
                "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(line.size() + kHundredMegabytes) + "\r\n\r\n"
                    + line,
                kHundredMegabytes, "more of the reply that nobody reads\r\n");
        },
        TAddRatingsOutcome::Rewritten, {kUpdated}},
    {"HundredMegabyteFirstLine",
        [](const TRatingRequest&, TServiceConnection& connection, const TRatingRequest& post, TScriptedRatingService&) {
            SendStream(connection, "HTTP/1.0 200 OK\r\n\r\n" + TScriptedRatingService::RatingsLine(post, "3.5") + ":",
                kHundredMegabytes, "noequalssign:");
        },
        TAddRatingsOutcome::NoRatings, {kFailed, kNoRatings}},
    // A body without end (a gibibyte here) stops at the bound instead of filling the disk; its
    // first line came whole, and rates.
    {"BodyWithoutEnd",
        [](const TRatingRequest&, TServiceConnection& connection, const TRatingRequest& post, TScriptedRatingService&) {
            SendStream(connection, "HTTP/1.0 200 OK\r\n\r\n" + RatingsBody(post), kGibibyte, "and on and on\r\n");
        },
        TAddRatingsOutcome::Rewritten, {kUpdated}},
    {"BodyWithoutLineEndOrEnd",
        [](const TRatingRequest&, TServiceConnection& connection, const TRatingRequest&, TScriptedRatingService&) {
            SendStream(connection, "HTTP/1.0 200 OK\r\n\r\n", kGibibyte, "and on and on ");
        },
        TAddRatingsOutcome::NoRatings, {kFailed, kNoRatings}},
    {"OneBytePerSecond",
        [](const TRatingRequest&, TServiceConnection& connection, const TRatingRequest& post, TScriptedRatingService&) {
            SendSlowly(connection, HttpReply("200 OK", RatingsBody(post)), 1000);
        },
        TAddRatingsOutcome::Cancelled, {kTimedOut}, kShortTimeoutMs},
    {"EndlessRelocation", Send("HTTP/1.0 302 Found\r\nLocation: /api.php?again\r\nContent-Length: 0\r\n\r\n"),
        TAddRatingsOutcome::NoRatings, {kFailed, kNoRatings}},
    {"RelocationUpTwoFolders", RelocateTo("../../x"), TAddRatingsOutcome::Rewritten, {kUpdated}},
    {"RelocationWithBackslashes", RelocateTo("..\\x"), TAddRatingsOutcome::Rewritten, {kUpdated}},
    {"RelocationToEncodedDots", RelocateTo("/..%2F..%2Fx"), TAddRatingsOutcome::Rewritten, {kUpdated}},
    {"RelocationToAbsolutePath", RelocateTo("/etc/passwd"), TAddRatingsOutcome::Rewritten, {kUpdated}},
    {"RelocationToAFolder", RelocateTo("/some/folder/"), TAddRatingsOutcome::Rewritten, {kUpdated}},
    {"RelocationToAFile", RelocateTo("file:///tmp/x"), TAddRatingsOutcome::NoRatings, {kFailed, kNoRatings}},
    // Plain names that are the user's own files in the current folder.
    {"RelocationOntoTheGpxFile", RelocateTo("/caches.gpx"), TAddRatingsOutcome::Rewritten, {kUpdated}},
    {"RelocationOntoADotFile", RelocateTo("/.bashrc"), TAddRatingsOutcome::Rewritten, {kUpdated}},
    {"RelocationOntoALink", RelocateTo("/notes.txt"), TAddRatingsOutcome::Rewritten, {kUpdated}},
};

// The user's folder as the file dialog leaves it: the current folder, holding the GPX file and
// neighbours a service would like to reach: a dot file, a link named like the reply file that
// leads to the GPX file, and a link that leads out of the folder.
class HostileServiceTest : public testing::TestWithParam<THostileCase> {
protected:
    HostileServiceTest()
    {
        fs::create_directories(current_folder());
        fs::create_directory(temporary_folder());
        WriteBytes(gpx_path(), original_);
        WriteBytes((current_folder() / ".bashrc").string(), kBashrc);
        WriteBytes((root() / "outside.txt").string(), kOutside);
        fs::create_symlink("caches.gpx", current_folder() / "api.php");
        fs::create_symlink(root() / "outside.txt", current_folder() / "notes.txt");
        previousFolder_ = fs::current_path();
        fs::current_path(current_folder());
    }
    ~HostileServiceTest() override { fs::current_path(previousFolder_); }

    fs::path root() const { return scratch_.path(); }
    // Deep enough that a name climbing out of it would still land inside the scratch folder.
    fs::path current_folder() const { return root() / "a" / "b" / "work"; }
    std::string gpx_path() const { return (current_folder() / "caches.gpx").string(); }
    std::string temporary_folder() const { return (root() / "tmp").string(); }

    // Every file under the scratch folder (links included, not followed), relative to it.
    std::set<std::string> FilesEverywhere() const
    {
        std::set<std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(root())) {
            if (!entry.is_directory() || entry.is_symlink())
                files.insert(entry.path().lexically_relative(root()).string());
        }
        return files;
    }

    // The neighbours and everything else are as they were, and no reply is left anywhere: the
    // run's folder went with the run, and the private folder holds nothing.
    void ExpectEverythingButTheGpxFileAsItWas() const
    {
        EXPECT_EQ(FilesEverywhere(),
            (std::set<std::string>{
                "a/b/work/.bashrc", "a/b/work/api.php", "a/b/work/caches.gpx", "a/b/work/notes.txt", "outside.txt"}));
        EXPECT_EQ(ReadBytes((current_folder() / ".bashrc").string()), kBashrc);
        EXPECT_EQ(ReadBytes((root() / "outside.txt").string()), kOutside);
        EXPECT_TRUE(fs::is_symlink(current_folder() / "api.php"));
        EXPECT_EQ(fs::read_symlink(current_folder() / "api.php"), "caches.gpx");
        EXPECT_TRUE(fs::is_symlink(current_folder() / "notes.txt"));
        for (const auto& entry : fs::recursive_directory_iterator(temporary_folder()))
            EXPECT_TRUE(entry.is_directory() && fs::is_empty(entry.path())) << entry.path();
    }

    static constexpr const char* kBashrc = "export PATH=$HOME/bin:$PATH\n";
    static constexpr const char* kOutside = "a file outside the current folder\n";

    TScratchFolder scratch_;
    const std::string original_ = PocketQuery(kCaches, 1600);
    fs::path previousFolder_;
};

TEST_P(HostileServiceTest, EndsAsPromisedWithBoundedMemoryAndTouchesNoOtherFile)
{
    const THostileCase& c = GetParam();
    TScriptedRatingService service;
    TRatingRequest last_post;
    service.answer = [&](const TRatingRequest& request, TServiceConnection& connection) {
        if (request.method == "POST")
            last_post = request;
        c.answer(request, connection, last_post, service);
    };

    TWaypoints waypoints;
    TQtHttpCli http;
    TReplyFile reply_file(http, temporary_folder());
    BindReplyFile(http, reply_file);
    TTestWindow window(c.timeout_ms);
    TAddRatings run(waypoints, window, reply_file, {service.Url(), temporary_folder()});
    QObject::connect(&window.timeouttimer, &QTimer::timeout, [&run] { run.TimeOut(); });

    const bool measured = ResetPeakMemory() && PeakMemoryBytes().has_value();
    const std::size_t before = measured ? *PeakMemoryBytes() : 0;
    const TAddRatingsOutcome outcome = run.AddRatings(gpx_path());
    const std::size_t peak = measured ? *PeakMemoryBytes() : 0;
    reply_file.EndRun();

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
    ExpectEverythingButTheGpxFileAsItWas();
}

INSTANTIATE_TEST_SUITE_P(Services, HostileServiceTest, testing::ValuesIn(kCases),
    [](const testing::TestParamInfo<THostileCase>& info) { return std::string(info.param.title); });

// A relocation loop is cut at the same number of hops on every batch.
TEST(HostileServiceRelocationTest, EachBatchFollowsTenRelocationsThenFails)
{
    TScratchFolder scratch{kAsCurrentFolder};
    fs::create_directory(scratch.path() / "tmp");
    WriteBytes(scratch / "caches.gpx", PocketQuery(kCaches, 1600));

    TScriptedRatingService service;
    service.answer = [](const TRatingRequest&, TServiceConnection& connection) {
        SendAndClose(connection, "HTTP/1.0 301 Moved\r\nLocation: /api.php\r\n\r\n");
    };
    TWaypoints waypoints;
    TQtHttpCli http;
    TReplyFile reply_file(http, scratch / "tmp");
    BindReplyFile(http, reply_file);
    TTestWindow window(kGenerousTimeoutMs);
    TAddRatings run(waypoints, window, reply_file, {service.Url(), scratch / "tmp"});
    run.AddRatings(scratch / "caches.gpx");

    // Two batches, each its POST and ten relocations followed.
    EXPECT_EQ(service.RequestCount(), 2 * (1 + TQtHttpCli::kMaxRelocations));
    EXPECT_EQ(window.messages, (TMessages{kFailed, kNoRatings}));
}

// Bytes of every file under `folder`, and how many files there are.
struct TStored {
    std::uintmax_t bytes = 0;
    int files = 0;
};

TStored StoredUnder(const fs::path& folder)
{
    TStored stored;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            stored.bytes += entry.file_size();
            ++stored.files;
        }
    }
    return stored;
}

// A service that relocates every request to a new name, with a large body each time, once
// filled the temporary folder: every body was kept. The run's folder holds at most the reply
// being read; a relocation's body, which is never read, is not kept at all.
TEST_F(HostileServiceTest, RelocationBodiesAreNotKeptAndOneReplyAtATime)
{
    constexpr int kBody = 3 * 1024 * 1024;
    TScriptedRatingService service;
    TRatingRequest last_post;
    TStored most;
    service.onRequest = [&](const TRatingRequest& request) {
        const TStored now = StoredUnder(temporary_folder());
        most.bytes = std::max(most.bytes, now.bytes);
        most.files = std::max(most.files, now.files);
        if (request.method == "POST")
            last_post = request;
    };
    // POST api.php, then /hop1 and /hop2 relocate; /hop3 answers: each batch goes through
    // three relocation bodies and one reply of kBody bytes and more.
    service.answer = [&](const TRatingRequest& request, TServiceConnection& connection) {
        const int hop = request.method == "POST" ? 0 : request.path.back() - '0';
        if (hop < 3) {
            SendAndClose(connection,
                "HTTP/1.0 302 Found\r\nLocation: /hop" + std::to_string(hop + 1) + "\r\n\r\n"
                    + std::string(kBody, 'r'));
        } else {
            SendAndClose(connection, "HTTP/1.0 200 OK\r\n\r\n" + RatingsBody(last_post) + std::string(kBody, 'x'));
        }
    };
    TWaypoints waypoints;
    TQtHttpCli http;
    TReplyFile reply_file(http, temporary_folder());
    BindReplyFile(http, reply_file);
    TTestWindow window(kGenerousTimeoutMs);
    TAddRatings run(waypoints, window, reply_file, {service.Url(), temporary_folder()});

    const TAddRatingsOutcome outcome = run.AddRatings(gpx_path());
    reply_file.EndRun();

    EXPECT_EQ(static_cast<int>(outcome), static_cast<int>(TAddRatingsOutcome::Rewritten));
    EXPECT_EQ(window.messages, (TMessages{kUpdated}));
    EXPECT_EQ(service.RequestCount(), 2 * 4);
    EXPECT_LE(most.files, 1);
    EXPECT_LT(most.bytes, std::uintmax_t{kBody} + 8 * 1024) << "a relocation's body, or two replies, were kept";
    ExpectEverythingButTheGpxFileAsItWas();
}

// A limit on the size of the files this process may write: what a full disk or a spent quota
// gives, a write that fails part-way. A write beyond the limit fails instead of raising
// SIGXFSZ, as it would on a full disk.
class TFileSizeLimit {
public:
    explicit TFileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &before_);
        previousSignal_ = ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{bytes, before_.rlim_max};
        set_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~TFileSizeLimit()
    {
        Lift();
        ::signal(SIGXFSZ, previousSignal_);
    }
    TFileSizeLimit(const TFileSizeLimit&) = delete;
    TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

    bool IsSet() const { return set_; }
    void Lift() { ::setrlimit(RLIMIT_FSIZE, &before_); }

private:
    rlimit before_{};
    void (*previousSignal_)(int) = SIG_DFL;
    bool set_ = false;
};

std::size_t Count(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size())
        ++count;
    return count;
}

// The disk fills while the first batch's reply is written: that batch fails with the message
// and gives no rating at all (none cut short, none of the caches its reply began with), while
// the second batch, written once there is room again, rates its caches as usual.
TEST_F(HostileServiceTest, AFullDiskFailsTheBatchWhoseReplyItCutsShort)
{
    TScriptedRatingService service;
    service.rating = "4.5/5";
    // A reply line for 125 caches is about 1,700 bytes; the 25 of the second batch fit.
    constexpr rlim_t kRoom = 1000;
    std::optional<TFileSizeLimit> full_disk;
    service.onRequest = [&full_disk](const TRatingRequest& request) {
        if (request.index == 1)
            full_disk->Lift();
    };
    TWaypoints waypoints;
    TQtHttpCli http;
    TReplyFile reply_file(http, temporary_folder());
    BindReplyFile(http, reply_file);
    TTestWindow window(kGenerousTimeoutMs);
    TAddRatings run(waypoints, window, reply_file, {service.Url(), temporary_folder()});

    full_disk.emplace(kRoom);
    ASSERT_TRUE(full_disk->IsSet());
    const TAddRatingsOutcome outcome = run.AddRatings(gpx_path());
    full_disk.reset();
    reply_file.EndRun();

    EXPECT_EQ(static_cast<int>(outcome), static_cast<int>(TAddRatingsOutcome::Rewritten));
    EXPECT_EQ(window.messages, (TMessages{kFailed, kUpdated}));
    EXPECT_EQ(service.RequestCount(), 2);
    const std::string gpx = ReadBytes(gpx_path());
    // The second batch holds the first 25 caches of the file, each rated in its description and
    // its cache name; no other rating, whole or cut, is anywhere.
    EXPECT_EQ(Count(gpx, " (4.5/5)"), 2u * 25);
    EXPECT_EQ(Count(gpx, " (4"), 2u * 25);
    ExpectEverythingButTheGpxFileAsItWas();
}

// Without a private folder no reply can be kept: every batch fails as a failed request does,
// and nothing else is read in its place, neither a reply file in the current folder nor the
// GPX file behind a link of that name.
TEST_F(HostileServiceTest, NoPlaceForTheReplyFailsEveryBatch)
{
    TScriptedRatingService service;
    const std::string not_a_folder = (root() / "file").string();
    WriteBytes(not_a_folder, "");
    TWaypoints waypoints;
    TQtHttpCli http;
    TReplyFile reply_file(http, not_a_folder);
    BindReplyFile(http, reply_file);
    TTestWindow window(kGenerousTimeoutMs);
    TAddRatings run(waypoints, window, reply_file, {service.Url(), temporary_folder()});

    const TAddRatingsOutcome outcome = run.AddRatings(gpx_path());

    EXPECT_EQ(static_cast<int>(outcome), static_cast<int>(TAddRatingsOutcome::NoRatings));
    EXPECT_EQ(window.messages, (TMessages{kFailed, kNoRatings}));
    EXPECT_EQ(service.RequestCount(), 2);
    EXPECT_EQ(ReadBytes(gpx_path()), original_);
    fs::remove(not_a_folder);
    ExpectEverythingButTheGpxFileAsItWas();
}

} // namespace

// tavorine-cli in the user's folder as a neighbour may have prepared it: a link named like the
// reply file that leads to the user's GPX file, an old reply file that cannot be replaced, a
// pipe of that name, another run of the program in the same folder. The replies are the
// program's own business, kept out of that folder, so none of these can change what a run
// writes or reads, nor keep it waiting.

#include <QProcess>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/reliability/cli_run.h"
#include "tests/support/file_contents.h"
#include "tests/support/gpx_builder.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/scripted_rating_service.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr const char* kUpdated = "GPX File updated with ratings";
constexpr const char* kNoRatings = "No ratings found for the waypoints in the GPX file";
// Every run here ends by itself at once; one still going after this long is hung.
constexpr int kHangLimitMs = 20000;
// 150 caches and their 150 parking waypoints: two batches, the caches of the file's end
// (26 to 150) in the first, its first 25 caches in the second.
constexpr int kCaches = 150;
constexpr std::size_t kFirstBatchCaches = 125;

using TMessages = std::vector<std::string>;

std::size_t Count(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size())
        ++count;
    return count;
}

std::string ReplyWithoutBody()
{
    return "HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n";
}

class ReplyFileFaultsTest : public testing::Test {
protected:
    ReplyFileFaultsTest()
    {
        for (const fs::path& folder : {work_folder(), temporary_folder()})
            fs::create_directories(folder);
        WriteBytes(gpx_path(), original_);
    }

    fs::path work_folder() const { return scratch_.path() / "work"; }
    fs::path temporary_folder() const { return scratch_.path() / "tmp"; }
    std::string gpx_path() const { return (work_folder() / "caches.gpx").string(); }

    TCliRun Run(const std::string& path, const TScriptedRatingService& service) const
    {
        TCliRun run;
        run.arguments = {QStringLiteral("--end"), QString::fromStdString(path)};
        run.workingFolder = QString::fromStdString(work_folder().string());
        run.environment = CliEnvironment(service.Url(), QString::fromStdString(temporary_folder().string()));
        run.hangLimitMs = kHangLimitMs;
        return run;
    }

    // Nothing of the program is left in the temporary folder once a run has ended.
    void ExpectNoReplyLeft() const
    {
        for (const auto& entry : fs::recursive_directory_iterator(temporary_folder()))
            EXPECT_TRUE(entry.is_directory() && fs::is_empty(entry.path())) << entry.path();
    }

    // Runs `run` as a user who may not change the work folder: root may change any folder,
    // so as root the run is made as the unprivileged user "nobody", who owns everything else
    // of the test. False when that cannot be had here.
    bool RunWithoutWritingTheWorkFolder(TCliRun& run)
    {
        if (::geteuid() == 0) {
            const passwd* nobody = ::getpwnam("nobody");
            if (nobody == nullptr)
                return false;
            const uid_t uid = nobody->pw_uid;
            const gid_t gid = nobody->pw_gid;
            ::chown(scratch_.path().c_str(), uid, gid);
            for (const auto& entry : fs::recursive_directory_iterator(scratch_.path())) {
                if (::lchown(entry.path().c_str(), uid, gid) != 0)
                    return false;
            }
            run.asAnotherUser = true;
            run.inChild = [uid, gid] {
                if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
                    ::_exit(125);
            };
        }
        fs::permissions(work_folder(),
            fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read | fs::perms::group_exec
                | fs::perms::others_read | fs::perms::others_exec);
        return true;
    }

    TScratchFolder scratch_;
    const std::string original_ = PocketQuery(kCaches, 1600);
};

// A neighbour who may not write the user's file leaves a link named like the reply file in a
// folder where the user cannot remove it. The reply never goes through it: the run rates the
// file, and the link stays as it was.
TEST_F(ReplyFileFaultsTest, APlantedLinkNamedLikeTheReplyIsLeftAlone)
{
    fs::create_symlink("caches.gpx", work_folder() / "api.php");
    TScriptedRatingService service;
    TCliRun run = Run(gpx_path(), service);
    // The GPX file must stay writable for the user, so it is rated from a folder of its own
    // through a second link; the work folder holds the planted link.
    const fs::path gpx_folder = scratch_.path() / "gpx";
    fs::create_directory(gpx_folder);
    fs::rename(gpx_path(), gpx_folder / "caches.gpx");
    fs::create_symlink(gpx_folder / "caches.gpx", gpx_path());
    if (!RunWithoutWritingTheWorkFolder(run))
        GTEST_SKIP() << "running as root and there is no user \"nobody\" to run as";

    const TCliOutcome outcome = RunCli(run);
    fs::permissions(work_folder(), fs::perms::owner_all);
    if (outcome.exitCode == 125)
        GTEST_SKIP() << "tavorine-cli cannot run as the user \"nobody\" here";

    EXPECT_FALSE(outcome.hung);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err.toStdString();
    EXPECT_EQ(Messages(outcome), TMessages{kUpdated});
    EXPECT_EQ(Count(ReadBytes((gpx_folder / "caches.gpx").string()), " (3.5)"), 2u * kCaches);
    EXPECT_TRUE(fs::is_symlink(work_folder() / "api.php"));
    EXPECT_EQ(fs::read_symlink(work_folder() / "api.php"), "caches.gpx");
    EXPECT_EQ(FolderEntries(work_folder()), (std::vector<std::string>{"api.php", "caches.gpx"}));
    ExpectNoReplyLeft();
}

// An old reply file that the user cannot replace (a read-only folder) holds ratings of its
// own; the run rates the file from the service's replies and never from that file.
TEST_F(ReplyFileFaultsTest, AStaleReplyFileInAReadOnlyFolderIsNeverRead)
{
    std::string stale;
    for (int cache = 1; cache <= kCaches; ++cache)
        stale.append(":").append(CacheCode(cache)).append("=9");
    WriteBytes((work_folder() / "api.php").string(), stale + "\r\n");
    // The GPX file lives elsewhere, where the user may replace it.
    const fs::path gpx_folder = scratch_.path() / "gpx";
    fs::create_directory(gpx_folder);
    const std::string gpx = (gpx_folder / "caches.gpx").string();
    fs::rename(gpx_path(), gpx);
    TScriptedRatingService service;
    TCliRun run = Run(gpx, service);
    if (!RunWithoutWritingTheWorkFolder(run))
        GTEST_SKIP() << "running as root and there is no user \"nobody\" to run as";

    const TCliOutcome outcome = RunCli(run);
    fs::permissions(work_folder(), fs::perms::owner_all);
    if (outcome.exitCode == 125)
        GTEST_SKIP() << "tavorine-cli cannot run as the user \"nobody\" here";

    EXPECT_EQ(outcome.exitCode, 0) << outcome.err.toStdString();
    EXPECT_EQ(Messages(outcome), TMessages{kUpdated});
    const std::string rewritten = ReadBytes(gpx);
    EXPECT_EQ(Count(rewritten, " (3.5)"), 2u * kCaches);
    EXPECT_EQ(Count(rewritten, " (9)"), 0u);
    EXPECT_EQ(ReadBytes((work_folder() / "api.php").string()), stale + "\r\n");
    ExpectNoReplyLeft();
}

// A reply without a body reads the run's earlier reply; a pipe of the reply file's name in the
// current folder is no such reply, and opening it would wait for a writer for ever.
TEST_F(ReplyFileFaultsTest, APipeNamedLikeTheReplyKeepsNoRunWaiting)
{
    ASSERT_EQ(::mkfifo((work_folder() / "api.php").c_str(), 0600), 0);
    TScriptedRatingService service;
    service.answer
        = [](const TRatingRequest&, TServiceConnection& connection) { SendAndClose(connection, ReplyWithoutBody()); };

    const TCliOutcome outcome = RunCli(Run(gpx_path(), service));

    EXPECT_FALSE(outcome.hung) << "still running after " << kHangLimitMs << " ms";
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err.toStdString();
    EXPECT_EQ(Messages(outcome), TMessages{kNoRatings});
    EXPECT_EQ(service.RequestCount(), 2);
    EXPECT_TRUE(fs::is_fifo(work_folder() / "api.php"));
    EXPECT_EQ(ReadBytes(gpx_path()), original_);
    ExpectNoReplyLeft();
}

// Two runs in one folder at once, each against a service of its own. Run A's second reply has
// no body and comes only once run B has finished: it must read A's own first reply again, and
// never B's last one, whose ratings are for the same caches.
TEST_F(ReplyFileFaultsTest, TwoRunsInOneFolderNeverReadEachOthersReplies)
{
    const std::string gpx_a = (work_folder() / "a.gpx").string();
    const std::string gpx_b = (work_folder() / "b.gpx").string();
    fs::rename(gpx_path(), gpx_a);
    WriteBytes(gpx_b, original_);

    // B starts answering only once A's first reply has been kept and read (A's second request
    // has come), and A's second reply waits until B has finished: so B's replies are the
    // latest in the folder when A reads its second one.
    TScriptedRatingService service_a;
    TScriptedRatingService service_b;
    std::atomic<bool> a_waiting{false};
    std::atomic<bool> b_finished{false};
    service_a.answer = [&](const TRatingRequest& request, TServiceConnection& connection) {
        if (request.index == 0) {
            SendAndClose(connection, HttpReply("200 OK", TScriptedRatingService::RatingsLine(request, "5") + "\r\n"));
            return;
        }
        a_waiting = true;
        if (connection.WaitUntil([&] { return b_finished.load(); }))
            SendAndClose(connection, ReplyWithoutBody());
    };
    service_b.answer = [&](const TRatingRequest& request, TServiceConnection& connection) {
        if (connection.WaitUntil([&] { return a_waiting.load(); }))
            SendAndClose(connection, HttpReply("200 OK", TScriptedRatingService::RatingsLine(request, "1") + "\r\n"));
    };
    TCliRun run_a = Run(gpx_a, service_a);
    TCliRun run_b = Run(gpx_b, service_b);
    run_b.onOutputLine = [&](QProcess&, const QByteArray& line) {
        if (line == "Status: Finished...")
            b_finished = true;
    };

    const std::vector<TCliOutcome> outcomes = RunClisTogether({run_a, run_b});

    ASSERT_EQ(outcomes.size(), 2u);
    for (const TCliOutcome& outcome : outcomes) {
        EXPECT_FALSE(outcome.hung);
        EXPECT_EQ(outcome.exitCode, 0) << outcome.err.toStdString();
        EXPECT_EQ(Messages(outcome), TMessages{kUpdated});
    }
    EXPECT_EQ(service_a.RequestCount(), 2);
    EXPECT_EQ(service_b.RequestCount(), 2);
    const std::string rated_a = ReadBytes(gpx_a);
    EXPECT_EQ(Count(rated_a, " (5)"), 2u * kFirstBatchCaches);
    EXPECT_EQ(Count(rated_a, " (1)"), 0u);
    EXPECT_EQ(Count(ReadBytes(gpx_b), " (1)"), 2u * kCaches);
    EXPECT_EQ(FolderEntries(work_folder()), (std::vector<std::string>{"a.gpx", "b.gpx"}));
    ExpectNoReplyLeft();
}

} // namespace

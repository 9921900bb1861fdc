// tavorine-cli rating a Garmin GGZ under the faults a pocket query's zip is put through: killed
// at every step it reports and at random moments (while it reads the data files and checks the
// index, asks the service, rewrites the data files and the index), the disk full while it writes
// the new archive, a read-only GGZ, and two runs at once on two GGZ files. After each the GGZ is
// the original or the complete new one, byte for byte, its index true to its data, nothing is
// left beside it, and the next run works.
//
// The GGZ files come from our own writer (tests/support/ggz_writer.h). TAVORINE_CRASH_KILLS and
// TAVORINE_CRASH_SEED work as in crash_safety_test.

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "tests/reliability/cli_run.h"
#include "tests/support/file_contents.h"
#include "tests/support/ggz_check.h"
#include "tests/support/ggz_writer.h"
#include "tests/support/gpx_builder.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/scripted_rating_service.h"

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int kExitStopped = 1;

int Setting(const char* name, int fallback)
{
    const char* value = std::getenv(name);
    return value != nullptr && std::atoi(value) > 0 ? std::atoi(value) : fallback;
}

// A GGZ of two data files, LF line ends (so that the rewrite moves every span), spans up to
// the next waypoint, folder entries and a comment.
std::string Ggz(int caches, std::size_t bytes_per_cache)
{
    TGgzShape shape;
    shape.crlf = false;
    shape.span = TGgzSpan::UpToNextWaypoint;
    shape.directoryEntries = true;
    shape.comment = "GGZ written by the tests";
    return MakeGgz({PocketQuery(caches, bytes_per_cache), PocketQuery(caches / 2, bytes_per_cache)}, shape).archive;
}

class GgzFaultsTest : public testing::Test {
protected:
    GgzFaultsTest()
    {
        for (const fs::path& folder : {ggz_folder(), work_folder(), temporary_folder()})
            fs::create_directories(folder);
    }

    fs::path ggz_folder() const { return scratch_.path() / "Garmin" / "GGZ"; }
    fs::path work_folder() const { return scratch_.path() / "work"; }
    fs::path temporary_folder() const { return scratch_.path() / "tmp"; }
    std::string ggz_path() const { return (ggz_folder() / "caches.ggz").string(); }
    fs::path private_folder() const { return temporary_folder() / ("tavorine-" + std::to_string(::geteuid())); }

    TCliRun Run(const std::string& path) const
    {
        TCliRun run;
        run.arguments = {QStringLiteral("--end"), QString::fromStdString(path)};
        run.workingFolder = QString::fromStdString(work_folder().string());
        run.environment = CliEnvironment(service_.Url(), QString::fromStdString(temporary_folder().string()));
        run.hangLimitMs = 60000;
        return run;
    }
    TCliRun Run() const { return Run(ggz_path()); }

    void RunWhole(const char* why)
    {
        const TCliOutcome outcome = RunCli(Run());
        ASSERT_FALSE(outcome.hung) << why;
        ASSERT_FALSE(outcome.killedBySignal) << why;
        ASSERT_EQ(outcome.exitCode, 0) << why << "\n" << outcome.err.toStdString();
    }

    void ExpectStoppedWith(const TCliOutcome& outcome, const std::string& message) const
    {
        EXPECT_FALSE(outcome.hung);
        EXPECT_FALSE(outcome.killedBySignal);
        EXPECT_EQ(outcome.exitCode, kExitStopped);
        EXPECT_EQ(Messages(outcome), std::vector<std::string>{message}) << outcome.err.toStdString();
    }

    void ExpectAloneAndNothingLeft() const
    {
        EXPECT_EQ(FolderEntries(ggz_folder()), std::vector<std::string>{"caches.ggz"});
        if (fs::exists(private_folder()))
            EXPECT_TRUE(FolderEntries(private_folder()).empty())
                << testing::PrintToString(FolderEntries(private_folder()));
    }

    TScratchFolder scratch_;
    TScriptedRatingService service_;
};

TEST_F(GgzFaultsTest, KilledAtEveryStepAndAtRandomMomentsTheGgzIsOldOrNewAndTheNextRunWorks)
{
    const int kills = Setting("TAVORINE_CRASH_KILLS", 20);
    const auto seed
        = static_cast<unsigned>(Setting("TAVORINE_CRASH_SEED", static_cast<int>(std::random_device()() >> 1)));
    std::cout << "GGZ crash safety: " << kills << " kills, seed " << seed << std::endl;
    const std::string original = Ggz(2000, 4000);
    WriteBytes(ggz_path(), original);

    QElapsedTimer clock;
    clock.start();
    const TCliOutcome first = RunCli(Run());
    const qint64 run_ms = std::max<qint64>(clock.elapsed(), 1);
    ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
    const std::string complete = ReadBytes(ggz_path());
    ASSERT_NE(complete, original);
    ASSERT_EQ(GgzProblem(complete), "");
    ASSERT_NO_FATAL_FAILURE(RunWhole("second run"));
    const std::string complete_twice = ReadBytes(ggz_path());
    ASSERT_EQ(GgzProblem(complete_twice), "");
    std::cout << "GGZ crash safety: " << original.size() << " bytes, a run takes about " << run_ms << " ms"
              << std::endl;

    const QList<QByteArray> steps = first.out.trimmed().split('\n');
    std::mt19937 random(seed);
    std::uniform_int_distribution<qint64> moment(1, run_ms + run_ms / 5);
    int killed = 0;
    for (int round = 0; round < steps.size() + kills; ++round) {
        const bool at_step = round < steps.size();
        const qint64 delay = at_step ? 0 : moment(random);
        SCOPED_TRACE(at_step ? "killed at the line " + steps[round].toStdString()
                             : "killed at " + std::to_string(delay) + " ms, seed " + std::to_string(seed));
        WriteBytes(ggz_path(), original);

        TCliRun doomed = Run();
        if (at_step)
            KillAtLine(doomed, steps[round]);
        else
            KillAfter(doomed, delay);
        const TCliOutcome outcome = RunCli(doomed);
        ASSERT_FALSE(outcome.hung);
        if (outcome.killedBySignal)
            ++killed;
        else
            ASSERT_EQ(outcome.exitCode, 0) << outcome.err.toStdString();

        const std::string left = ReadBytes(ggz_path());
        const bool is_original = left == original;
        ASSERT_TRUE(is_original || left == complete) << "the GGZ holds " << left.size() << " bytes";
        EXPECT_EQ(FolderEntries(ggz_folder()), std::vector<std::string>{"caches.ggz"});

        ASSERT_NO_FATAL_FAILURE(RunWhole("the run after a kill"));
        EXPECT_TRUE(SameBytes(ReadBytes(ggz_path()), is_original ? complete : complete_twice));
        ExpectAloneAndNothingLeft();
    }
    std::cout << "GGZ crash safety: " << killed << " of " << steps.size() + kills << " runs killed" << std::endl;
    EXPECT_GT(killed, 0);
}

// The disk full (the file-size limit, its signal ignored, turns a write into a failure) while the
// new archive is written: the GGZ as it was.
TEST_F(GgzFaultsTest, DiskFullWhileWritingStopsWithTheMessageAndLeavesTheGgz)
{
    const std::string original = Ggz(400, 4000);
    WriteBytes(ggz_path(), original);
    TCliRun run = Run();
    // Room for the replies, not for half the new archive.
    const rlim_t limit = original.size() / 2;
    run.inChild = [limit] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit size{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &size);
    };
    const TCliOutcome outcome = RunCli(run);

    ExpectStoppedWith(outcome, "Failed to write temporary file");
    EXPECT_GT(service_.RequestCount(), 0);
    EXPECT_TRUE(SameBytes(ReadBytes(ggz_path()), original));
    ExpectAloneAndNothingLeft();
}

TEST_F(GgzFaultsTest, ReadOnlyGgzIsLeftAsItIs)
{
    const std::string original = Ggz(40, 2000);
    WriteBytes(ggz_path(), original);
    fs::permissions(ggz_path(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

    const TCliOutcome outcome = RunCli(Run());
    ExpectStoppedWith(outcome, "Failed to replace zip file");
    const std::string said = "Tavorine: Failed to replace zip file\n" + fs::weakly_canonical(ggz_path()).string()
        + ": The file is read-only\n";
    EXPECT_NE(outcome.err.toStdString().find(said), std::string::npos) << outcome.err.toStdString();
    EXPECT_TRUE(SameBytes(ReadBytes(ggz_path()), original));
    ExpectAloneAndNothingLeft();
}

// Two runs of the same user at once, on two GGZ files: each ends with its own complete rewrite,
// never the other's or a mix, and each index true.
TEST_F(GgzFaultsTest, TwoRunsAtOnceKeepTheirFilesApart)
{
    const int rounds = Setting("TAVORINE_CONCURRENT_ROUNDS", 4);
    const fs::path other_folder = scratch_.path() / "other";
    fs::create_directories(other_folder);
    const std::string other_path = (other_folder / "caches.ggz").string();
    const std::string first = Ggz(1200, 4000);
    const std::string second = Ggz(1000, 4300);
    TCliRun first_run = Run();
    TCliRun second_run = Run(other_path);
    const fs::path other_work_folder = scratch_.path() / "other-work";
    fs::create_directories(other_work_folder);
    second_run.workingFolder = QString::fromStdString(other_work_folder.string());

    WriteBytes(ggz_path(), first);
    WriteBytes(other_path, second);
    ASSERT_NO_FATAL_FAILURE(RunWhole("the first GGZ alone"));
    const std::string first_rewritten = ReadBytes(ggz_path());
    ASSERT_EQ(RunCli(second_run).exitCode, 0);
    const std::string second_rewritten = ReadBytes(other_path);
    ASSERT_EQ(GgzProblem(first_rewritten), "");
    ASSERT_EQ(GgzProblem(second_rewritten), "");

    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        WriteBytes(ggz_path(), first);
        WriteBytes(other_path, second);
        const std::vector<TCliOutcome> outcomes = RunClisTogether({first_run, second_run});
        EXPECT_TRUE(SameBytes(ReadBytes(ggz_path()), first_rewritten));
        EXPECT_TRUE(SameBytes(ReadBytes(other_path), second_rewritten));
        for (const TCliOutcome& outcome : outcomes) {
            ASSERT_FALSE(outcome.hung);
            EXPECT_EQ(outcome.exitCode, 0);
            EXPECT_EQ(Messages(outcome), std::vector<std::string>{"GPX File updated with ratings"});
        }
        EXPECT_EQ(FolderEntries(ggz_folder()), std::vector<std::string>{"caches.ggz"});
        EXPECT_EQ(FolderEntries(other_folder), std::vector<std::string>{"caches.ggz"});
    }
}

} // namespace

// tavorine-cli is killed with SIGKILL at random moments while it rewrites a large GPX file.
// After every kill the file must be the original or the complete rewritten file, byte for
// byte, with nothing left beside it, and the next run must do its work as if nothing happened.
//
// TAVORINE_CRASH_KILLS and TAVORINE_CRASH_MEGABYTES change how often and how big; the seed of
// the random moments is printed, and TAVORINE_CRASH_SEED repeats a run.

#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "tests/reliability/cli_run.h"
#include "tests/support/device_tree.h"
#include "tests/support/file_contents.h"
#include "tests/support/gpx_builder.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/scripted_rating_service.h"

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr const char* kRewriteBegins = "Status: Creating GPX File...";
// Each cache and its parking waypoint take about this many bytes of the file.
constexpr std::size_t kBytesPerCache = 4000;

int Setting(const char* name, int fallback)
{
    const char* value = std::getenv(name);
    return value != nullptr && std::atoi(value) > 0 ? std::atoi(value) : fallback;
}

class CrashSafetyTest : public testing::Test {
protected:
    CrashSafetyTest()
    {
        fs::create_directories(gpx_folder());
        fs::create_directories(work_folder());
        fs::create_directories(temporary_folder());
    }

    fs::path gpx_folder() const { return scratch_.path() / "gpx"; }
    fs::path work_folder() const { return scratch_.path() / "work"; }
    fs::path temporary_folder() const { return scratch_.path() / "tmp"; }
    std::string gpx_path() const { return (gpx_folder() / "caches.gpx").string(); }
    fs::path private_folder() const { return temporary_folder() / ("tavorine-" + std::to_string(::geteuid())); }

    TCliRun Run() const
    {
        TCliRun run;
        run.arguments = {QStringLiteral("--end"), QString::fromStdString(gpx_path())};
        run.workingFolder = QString::fromStdString(work_folder().string());
        run.environment = CliEnvironment(service_.Url(), QString::fromStdString(temporary_folder().string()));
        return run;
    }

    // A run left alone from start to end.
    void RunWhole(const char* why)
    {
        const TCliOutcome outcome = RunCli(Run());
        ASSERT_FALSE(outcome.hung) << why;
        ASSERT_EQ(outcome.exitCode, 0) << why << "\n" << outcome.err.toStdString();
        ASSERT_FALSE(outcome.killedBySignal) << why;
    }

    TScratchFolder scratch_;
    TScriptedRatingService service_;
};

TEST_F(CrashSafetyTest, KilledAtRandomMomentsTheFileIsOldOrNewAndTheNextRunWorks)
{
    const int kills = Setting("TAVORINE_CRASH_KILLS", 30);
    const int megabytes = Setting("TAVORINE_CRASH_MEGABYTES", 20);
    const auto seed
        = static_cast<unsigned>(Setting("TAVORINE_CRASH_SEED", static_cast<int>(std::random_device()() >> 1)));
    std::cout << "crash safety: " << kills << " kills, " << megabytes << " MB, seed " << seed << std::endl;

    const std::string original
        = PocketQuery(static_cast<int>(std::size_t(megabytes) * 1024 * 1024 / kBytesPerCache), kBytesPerCache);
    WriteBytes(gpx_path(), original);

    // The whole run once, timing its rewrite: the kills fall anywhere in that span and a
    // little beyond, where the new file is already in place.
    QElapsedTimer rewrite_clock;
    qint64 rewrite_ms = -1;
    TCliRun timed = Run();
    timed.onOutputLine = [&](QProcess&, const QByteArray& line) {
        if (line == kRewriteBegins)
            rewrite_clock.start();
    };
    const TCliOutcome reference = RunCli(timed);
    ASSERT_EQ(reference.exitCode, 0) << reference.err.toStdString();
    ASSERT_TRUE(rewrite_clock.isValid());
    rewrite_ms = std::max<qint64>(rewrite_clock.elapsed(), 1);
    const std::string complete = ReadBytes(gpx_path());
    ASSERT_NE(complete, original);
    // A run on the rewritten file rates it once more: what a following run gives after a kill
    // that came too late to matter.
    ASSERT_NO_FATAL_FAILURE(RunWhole("second run"));
    const std::string complete_twice = ReadBytes(gpx_path());
    std::cout << "crash safety: " << original.size() << " bytes, rewrite takes about " << rewrite_ms << " ms"
              << std::endl;

    std::mt19937 random(seed);
    std::uniform_int_distribution<qint64> moment(0, rewrite_ms + rewrite_ms / 5);
    int left_original = 0;
    int left_complete = 0;
    int killed = 0;
    for (int round = 0; round < kills; ++round) {
        SCOPED_TRACE("round " + std::to_string(round) + ", seed " + std::to_string(seed));
        WriteBytes(gpx_path(), original);
        const qint64 delay = moment(random);

        TCliRun doomed = Run();
        doomed.onOutputLine = [delay](QProcess& process, const QByteArray& line) {
            if (line == kRewriteBegins)
                QTimer::singleShot(static_cast<int>(delay), &process, [&process] { process.kill(); });
        };
        const TCliOutcome outcome = RunCli(doomed);
        ASSERT_FALSE(outcome.hung);
        if (outcome.killedBySignal)
            ++killed;
        else
            ASSERT_EQ(outcome.exitCode, 0) << outcome.err.toStdString();

        const std::string left = ReadBytes(gpx_path());
        const bool is_original = left == original;
        const bool is_complete = left == complete;
        ASSERT_TRUE(is_original || is_complete)
            << "killed " << delay << " ms into the rewrite, the file holds " << left.size() << " bytes (original "
            << original.size() << ", rewritten " << complete.size() << ")";
        left_original += is_original ? 1 : 0;
        left_complete += is_complete ? 1 : 0;
        EXPECT_EQ(FolderEntries(gpx_folder()), std::vector<std::string>{"caches.gpx"});

        // The next run finds whatever the kill left in the temporary folder and works.
        ASSERT_NO_FATAL_FAILURE(RunWhole("the run after a kill"));
        EXPECT_TRUE(SameBytes(ReadBytes(gpx_path()), is_original ? complete : complete_twice));
        EXPECT_EQ(FolderEntries(gpx_folder()), std::vector<std::string>{"caches.gpx"});
        EXPECT_TRUE(FolderEntries(private_folder()).empty());
    }
    std::cout << "crash safety: " << killed << " of " << kills << " runs killed; the file was left original "
              << left_original << " times, rewritten " << left_complete << " times" << std::endl;
    RecordProperty("killed", killed);
    RecordProperty("left_original", left_original);
    RecordProperty("left_complete", left_complete);
    EXPECT_GT(killed, 0);
}

// Two runs of the same user at once, on two files: the temporary file has the same fixed name
// for both. The second waits for the first to put its copy in place, so both finish, each file
// with its own complete rewrite, never with the other's content or a mix.
TEST_F(CrashSafetyTest, TwoRunsAtOnceKeepTheirFilesApart)
{
    const int rounds = Setting("TAVORINE_CONCURRENT_ROUNDS", 6);
    const fs::path other_folder = scratch_.path() / "other";
    fs::create_directories(other_folder);
    const std::string other_path = (other_folder / "caches.gpx").string();
    const std::string first = PocketQuery(1500, kBytesPerCache);
    const std::string second = PocketQuery(1400, kBytesPerCache + 300);

    TCliRun first_run = Run();
    TCliRun second_run = Run();
    second_run.arguments = {QStringLiteral("--end"), QString::fromStdString(other_path)};
    const fs::path other_work_folder = scratch_.path() / "other-work";
    fs::create_directories(other_work_folder);
    second_run.workingFolder = QString::fromStdString(other_work_folder.string());
    WriteBytes(gpx_path(), first);
    WriteBytes(other_path, second);
    ASSERT_NO_FATAL_FAILURE(RunWhole("the first file alone"));
    const std::string first_rewritten = ReadBytes(gpx_path());
    ASSERT_EQ(RunCli(second_run).exitCode, 0);
    const std::string second_rewritten = ReadBytes(other_path);

    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        WriteBytes(gpx_path(), first);
        WriteBytes(other_path, second);
        const std::vector<TCliOutcome> outcomes = RunClisTogether({first_run, second_run});
        const std::string first_left = ReadBytes(gpx_path());
        const std::string second_left = ReadBytes(other_path);
        EXPECT_TRUE(SameBytes(first_left, first_rewritten));
        EXPECT_TRUE(SameBytes(second_left, second_rewritten));
        for (const TCliOutcome& outcome : outcomes) {
            ASSERT_FALSE(outcome.hung);
            EXPECT_EQ(outcome.exitCode, 0);
            EXPECT_EQ(Messages(outcome), std::vector<std::string>{"GPX File updated with ratings"});
        }
        EXPECT_EQ(FolderEntries(gpx_folder()), std::vector<std::string>{"caches.gpx"});
        EXPECT_EQ(FolderEntries(other_folder), std::vector<std::string>{"caches.gpx"});
    }
}

// A run over two files killed at each of its steps: as each line of its output comes, and a
// while after it, where the rewrites of the files lie. Each file must be its original or its
// complete rewrite, whatever became of the other, with nothing left beside them, and the next
// run must finish both.
TEST_F(CrashSafetyTest, TwoFileRunKilledAtEveryStepLeavesEachFileOldOrNew)
{
    const std::vector<fs::path> files{gpx_folder() / "first.gpx", gpx_folder() / "second.gpx"};
    const std::vector<std::string> originals{PocketQuery(400, kBytesPerCache), WithLineFeeds(PocketQuery(300, 3000))};
    const auto putOriginals = [&] {
        for (std::size_t i = 0; i < files.size(); ++i)
            WriteBytes(files[i], originals[i]);
    };
    TCliRun run = Run();
    run.arguments = {
        QStringLiteral("--end"), QString::fromStdString(files[0].string()), QString::fromStdString(files[1].string())};
    const auto readAll = [&] {
        std::vector<std::string> contents;
        for (const fs::path& file : files)
            contents.push_back(ReadBytes(file));
        return contents;
    };

    putOriginals();
    QElapsedTimer clock;
    clock.start();
    int steps = 0;
    TCliRun counted = run;
    counted.onOutputLine = [&steps](QProcess&, const QByteArray&) { ++steps; };
    const TCliOutcome whole = RunCli(counted);
    ASSERT_EQ(whole.exitCode, 0) << whole.err.toStdString();
    const qint64 wholeMs = std::max<qint64>(clock.elapsed(), 2);
    const std::vector<std::string> complete = readAll();
    ASSERT_EQ(RunCli(run).exitCode, 0);
    const std::vector<std::string> completeTwice = readAll();
    ASSERT_GT(steps, 4);

    int killed = 0;
    for (int step = 0; step < steps; ++step) {
        for (const qint64 delay : {qint64{0}, wholeMs / 8}) {
            SCOPED_TRACE("killed " + std::to_string(delay) + " ms after output line " + std::to_string(step + 1));
            putOriginals();
            int line = 0;
            TCliRun doomed = run;
            doomed.onOutputLine = [&line, step, delay](QProcess& process, const QByteArray&) {
                if (line++ == step)
                    QTimer::singleShot(static_cast<int>(delay), &process, [&process] { process.kill(); });
            };
            const TCliOutcome outcome = RunCli(doomed);
            ASSERT_FALSE(outcome.hung);
            killed += outcome.killedBySignal ? 1 : 0;

            const std::vector<std::string> left = readAll();
            std::vector<bool> wasOriginal;
            for (std::size_t i = 0; i < files.size(); ++i) {
                ASSERT_TRUE(left[i] == originals[i] || left[i] == complete[i])
                    << files[i] << " holds " << left[i].size() << " bytes (original " << originals[i].size()
                    << ", rewritten " << complete[i].size() << ")";
                wasOriginal.push_back(left[i] == originals[i]);
            }
            EXPECT_EQ(FolderEntries(gpx_folder()), (std::vector<std::string>{"first.gpx", "second.gpx"}));

            ASSERT_EQ(RunCli(run).exitCode, 0);
            for (std::size_t i = 0; i < files.size(); ++i)
                EXPECT_TRUE(SameBytes(ReadBytes(files[i]), wasOriginal[i] ? complete[i] : completeTwice[i]));
            EXPECT_TRUE(FolderEntries(private_folder()).empty());
        }
    }
    std::cout << "crash safety: a two-file run of " << steps << " steps, killed " << killed << " times" << std::endl;
    EXPECT_GT(killed, 0);
}

} // namespace

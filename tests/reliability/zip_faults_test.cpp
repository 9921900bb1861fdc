// tavorine-cli rating a pocket query's zip under the faults a GPX file is put through: killed at
// random moments from its start to past its end (while it inflates the members, asks the
// service, rewrites the members and writes the new zip), the disk full while it inflates and
// while it writes the new zip, and a read-only zip. After each the zip is the original or the
// complete new one, byte for byte, nothing is left beside it, and the next run works.
//
// The zips are made here by Info-ZIP's zip. TAVORINE_CRASH_KILLS and TAVORINE_CRASH_SEED work
// as in crash_safety_test.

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

std::string Quoted(const fs::path& path)
{
    return "'" + path.string() + "'";
}

// The child waypoints of a pocket query, as the site puts them in the second member.
std::string WaypointsGpx(int count)
{
    std::vector<std::string> codes;
    for (int i = 0; i < count; ++i)
        codes.push_back("PK" + CacheCode(i).substr(2));
    return PocketQueryWith(codes);
}

class ZipFaultsTest : public testing::Test {
protected:
    ZipFaultsTest()
    {
        for (const fs::path& folder : {zip_folder(), work_folder(), temporary_folder(), members_folder()})
            fs::create_directories(folder);
    }

    fs::path zip_folder() const { return scratch_.path() / "zip"; }
    fs::path work_folder() const { return scratch_.path() / "work"; }
    fs::path temporary_folder() const { return scratch_.path() / "tmp"; }
    fs::path members_folder() const { return scratch_.path() / "members"; }
    std::string zip_path() const { return (zip_folder() / "1234567.zip").string(); }
    fs::path private_folder() const { return temporary_folder() / ("tavorine-" + std::to_string(::geteuid())); }

    // Zips the files `members` (name and content) with Info-ZIP's zip and `options`, and returns
    // the archive's bytes.
    std::string MakeZip(const std::vector<std::pair<std::string, std::string>>& members, const std::string& options)
    {
        std::string names;
        for (const auto& [name, content] : members) {
            WriteBytes(members_folder() / name, content);
            names += " " + name;
        }
        const fs::path made = scratch_.path() / "made.zip";
        fs::remove(made);
        const std::string command
            = "cd " + Quoted(members_folder()) + " && zip -q " + options + " " + Quoted(made) + names;
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return ReadBytes(made);
    }

    // A zip of `members` members of one waypoint each, GC0000 on, made by Python's zipfile.
    std::string ManyMembersZip(int members)
    {
        const fs::path gpx = scratch_.path() / "one.gpx";
        WriteBytes(gpx, PocketQueryWith({"GCCODE"}));
        const fs::path made = scratch_.path() / "many.zip";
        const std::string script = "import sys, zipfile\n"
                                   "one = open(sys.argv[1], 'rb').read()\n"
                                   "with zipfile.ZipFile(sys.argv[2], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                                   "    for i in range(int(sys.argv[3])):\n"
                                   "        z.writestr('%05d.gpx' % i, one.replace(b'GCCODE', b'GC%04X' % i))\n";
        const fs::path maker = scratch_.path() / "make_many.py";
        WriteBytes(maker, script);
        const std::string command
            = "python3 " + Quoted(maker) + " " + Quoted(gpx) + " " + Quoted(made) + " " + std::to_string(members);
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return ReadBytes(made);
    }

    TCliRun Run() const
    {
        TCliRun run;
        run.arguments = {QStringLiteral("--end"), QString::fromStdString(zip_path())};
        run.workingFolder = QString::fromStdString(work_folder().string());
        run.environment = CliEnvironment(service_.Url(), QString::fromStdString(temporary_folder().string()));
        run.hangLimitMs = 60000;
        return run;
    }

    // A run left alone from start to end.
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
        EXPECT_EQ(FolderEntries(zip_folder()), std::vector<std::string>{"1234567.zip"});
        if (fs::exists(private_folder()))
            EXPECT_TRUE(FolderEntries(private_folder()).empty())
                << testing::PrintToString(FolderEntries(private_folder()));
    }

    TScratchFolder scratch_;
    TScriptedRatingService service_;
};

TEST_F(ZipFaultsTest, KilledAtRandomMomentsTheZipIsOldOrNewAndTheNextRunWorks)
{
    const int kills = Setting("TAVORINE_CRASH_KILLS", 30);
    const auto seed
        = static_cast<unsigned>(Setting("TAVORINE_CRASH_SEED", static_cast<int>(std::random_device()() >> 1)));
    std::cout << "zip crash safety: " << kills << " kills, seed " << seed << std::endl;
    const std::string original
        = MakeZip({{"1234567.gpx", PocketQuery(2500, 4000)}, {"1234567-wpts.gpx", WaypointsGpx(2500)}}, "");
    WriteBytes(zip_path(), original);

    // The whole run once, timed from its start: the kills fall anywhere in it and a little
    // beyond, where the new zip is in place already.
    QElapsedTimer clock;
    clock.start();
    const TCliOutcome first = RunCli(Run());
    const qint64 run_ms = std::max<qint64>(clock.elapsed(), 1);
    ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
    const std::string complete = ReadBytes(zip_path());
    ASSERT_NE(complete, original);
    ASSERT_NO_FATAL_FAILURE(RunWhole("second run"));
    const std::string complete_twice = ReadBytes(zip_path());
    std::cout << "zip crash safety: " << original.size() << " bytes, a run takes about " << run_ms << " ms"
              << std::endl;

    // First at each step the program reports (the scan done, the sending begun, the rewrite
    // begun...), as the line comes; then at random moments, inside the steps.
    const QList<QByteArray> steps = first.out.trimmed().split('\n');
    std::mt19937 random(seed);
    std::uniform_int_distribution<qint64> moment(1, run_ms + run_ms / 5);
    int killed = 0;
    int left_original = 0;
    for (int round = 0; round < steps.size() + kills; ++round) {
        const bool at_step = round < steps.size();
        const qint64 delay = at_step ? 0 : moment(random);
        SCOPED_TRACE(at_step ? "killed at the line " + steps[round].toStdString()
                             : "killed at " + std::to_string(delay) + " ms, seed " + std::to_string(seed));
        WriteBytes(zip_path(), original);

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

        const std::string left = ReadBytes(zip_path());
        const bool is_original = left == original;
        ASSERT_TRUE(is_original || left == complete) << "the zip holds " << left.size() << " bytes";
        left_original += is_original ? 1 : 0;
        EXPECT_EQ(FolderEntries(zip_folder()), std::vector<std::string>{"1234567.zip"});

        // The next run clears away what the killed one left and does its work.
        ASSERT_NO_FATAL_FAILURE(RunWhole("the run after a kill"));
        EXPECT_TRUE(SameBytes(ReadBytes(zip_path()), is_original ? complete : complete_twice));
        ExpectAloneAndNothingLeft();
    }
    std::cout << "zip crash safety: " << killed << " of " << steps.size() + kills
              << " runs killed; the zip was left original " << left_original << " times" << std::endl;
    EXPECT_GT(killed, 0);
}

// The disk full (the file-size limit, its signal ignored, turns a write into a failure) while a
// rated member goes into the new zip, and while a large member of noise, stored, is copied into
// it. Members are inflated in memory, so nothing reaches the disk before the names go out.
struct TFullDiskCase {
    const char* name;
    bool noiseMember;
    rlim_t limit;
};

class ZipFullDiskTest : public ZipFaultsTest, public testing::WithParamInterface<TFullDiskCase> { };

TEST_P(ZipFullDiskTest, StopsWithTheMessageAndLeavesTheZip)
{
    std::vector<std::pair<std::string, std::string>> members{
        {"1234567.gpx", PocketQuery(500, 4000)}, {"1234567-wpts.gpx", WaypointsGpx(500)}};
    if (GetParam().noiseMember) {
        std::mt19937 random(7);
        std::string noise(4 << 20, '\0');
        for (char& c : noise)
            c = static_cast<char>(random());
        members = {{"1234567.gpx", PocketQuery(50, 2000)}, {"noise.bin", noise}};
    }
    const std::string original = MakeZip(members, "");
    WriteBytes(zip_path(), original);

    TCliRun run = Run();
    const rlim_t limit = GetParam().limit;
    run.inChild = [limit] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit size{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &size);
    };
    const TCliOutcome outcome = RunCli(run);

    ExpectStoppedWith(outcome, "Failed to write temporary file");
    EXPECT_TRUE(SameBytes(ReadBytes(zip_path()), original));
    ExpectAloneAndNothingLeft();
    // The new zip is written only after the service answered.
    EXPECT_GT(service_.RequestCount(), 0);
    if (fs::exists(temporary_folder()))
        for (const auto& entry : fs::recursive_directory_iterator(temporary_folder()))
            EXPECT_TRUE(entry.is_directory()) << entry.path();
}

INSTANTIATE_TEST_SUITE_P(Moments, ZipFullDiskTest,
    testing::Values(
        TFullDiskCase{"WhileWritingARatedMember", false, 16 << 10}, TFullDiskCase{"WhileWritingTheZip", true, 2 << 20}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ZipFaultsTest, ReadOnlyZipIsLeftAsItIs)
{
    const std::string original = MakeZip({{"1234567.gpx", PocketQuery(40, 2000)}}, "");
    WriteBytes(zip_path(), original);
    fs::permissions(zip_path(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

    const TCliOutcome outcome = RunCli(Run());
    ExpectStoppedWith(outcome, "Failed to replace zip file");
    // The file and why, on the line after the usual text.
    const std::string said = "Tavorine: Failed to replace zip file\n" + fs::weakly_canonical(zip_path()).string()
        + ": The file is read-only\n";
    EXPECT_NE(outcome.err.toStdString().find(said), std::string::npos) << outcome.err.toStdString();

    EXPECT_TRUE(SameBytes(ReadBytes(zip_path()), original));
    EXPECT_EQ(ModeOf(zip_path()), 0444u);
    ExpectAloneAndNothingLeft();
}

// The most members a zip without ZIP64 holds, one waypoint each: a run's work grows with the
// members and no more, with no folder listed and no file synced per member, and every member is
// in the new zip, the rated ones rewritten. How long it takes is the benchmarks' business.
TEST_F(ZipFaultsTest, ZipOfTheMostMembersIsRatedWhole)
{
    constexpr int kMembers = 65535;
    const std::string original = ManyMembersZip(kMembers);
    WriteBytes(zip_path(), original);

    ASSERT_NO_FATAL_FAILURE(RunWhole("a zip of the most members"));

    const std::string rewritten = ReadBytes(zip_path());
    EXPECT_FALSE(SameBytes(rewritten, original));
    const std::string test = "unzip -tqq " + Quoted(zip_path()) + " >/dev/null";
    EXPECT_EQ(std::system(test.c_str()), 0) << test;
    const std::string count = "python3 -c \"import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
                              "sys.exit(0 if len(z.namelist()) == "
        + std::to_string(kMembers) + " and b'(' in z.read('00000.gpx') else 1)\" " + Quoted(zip_path());
    EXPECT_EQ(std::system(count.c_str()), 0) << count;
    ExpectAloneAndNothingLeft();
}

// Ctrl-C while the new zip is written, member after member: heard between two members, the run
// ends "Cancelled...", and the zip is as it was, with nothing left behind.
TEST_F(ZipFaultsTest, InterruptWhileTheZipIsWrittenLeavesIt)
{
    const std::string original = ManyMembersZip(65535);
    WriteBytes(zip_path(), original);
    TCliRun run = Run();
    run.onOutputLine = [](QProcess& process, const QByteArray& line) {
        if (line == "Status: Creating GPX File...")
            ::kill(static_cast<pid_t>(process.processId()), SIGINT);
    };
    const TCliOutcome outcome = RunCli(run);

    EXPECT_FALSE(outcome.hung);
    EXPECT_FALSE(outcome.killedBySignal);
    EXPECT_EQ(outcome.exitCode, kExitStopped);
    EXPECT_TRUE(outcome.out.contains("Status: Cancelled...\n")) << outcome.out.toStdString();
    EXPECT_FALSE(outcome.out.contains("Status: Finished..."));
    EXPECT_TRUE(SameBytes(ReadBytes(zip_path()), original));
    ExpectAloneAndNothingLeft();
}

// A new version of the zip saved while the service is asked, in place or by a rename, is not
// replaced by the rewrite of the old one.
class ZipChangedTest : public ZipFaultsTest, public testing::WithParamInterface<bool> { };

TEST_P(ZipChangedTest, NewVersionSavedWhileTheServiceIsAskedStays)
{
    const bool byRename = GetParam();
    const std::string original = MakeZip({{"1234567.gpx", PocketQuery(40, 2000)}}, "");
    const std::string newer = MakeZip({{"1234567.gpx", PocketQuery(45, 2000)}}, "");
    WriteBytes(zip_path(), original);
    service_.onRequest = [&](const TRatingRequest& request) {
        if (request.index != 0)
            return;
        if (byRename) {
            const fs::path saved = zip_folder() / "saved.zip";
            WriteBytes(saved, newer);
            fs::rename(saved, zip_path());
        } else {
            WriteBytes(zip_path(), newer);
        }
    };

    ExpectStoppedWith(RunCli(Run()), "Failed to replace zip file");

    EXPECT_TRUE(SameBytes(ReadBytes(zip_path()), newer));
    ExpectAloneAndNothingLeft();
}

INSTANTIATE_TEST_SUITE_P(Saves, ZipChangedTest, testing::Bool(),
    [](const auto& info) { return info.param ? std::string("ByRename") : std::string("InPlace"); });

// The new zip keeps what the old one had beside its content, as a GPX file does.
TEST_F(ZipFaultsTest, ModeOfTheZipIsKept)
{
    WriteBytes(zip_path(), MakeZip({{"1234567.gpx", PocketQuery(40, 2000)}}, ""));
    fs::permissions(zip_path(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    ASSERT_NO_FATAL_FAILURE(RunWhole("a run on a zip of mode 0640"));

    EXPECT_EQ(ModeOf(zip_path()), 0640u);
    ExpectAloneAndNothingLeft();
}

} // namespace

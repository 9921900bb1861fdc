// A run over several files as one rated file: one list, one sending, each file written by its
// own kind, and each file's fate its own. Over the real kinds, scanner, exchange and rewriters,
// with a client that answers like the rating service.
#include "core/rated/several_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/common/message_text.h"
#include "core/add_ratings.h"
#include "core/http_cli.h"
#include "core/waypoints.h"
#include "core/zip/zip_archive.h"
#include "core/zip/zip_stream.h"
#include "tests/core/zip/zip_test_support.h"
#include "tests/support/device_tree.h"
#include "tests/support/fake_http_cli.h"
#include "tests/support/file_contents.h"
#include "tests/support/ggz_check.h"
#include "tests/support/recording_window.h"
#include "tests/support/reference_rewrite.h"
#include "tests/support/scratch_folder.h"

namespace fs = std::filesystem;

namespace {

using TMessages = std::vector<TRecordingMessenger::TMessage>;

// A service that rates every cache code ("GC...") "4.5", as it rates the caches it knows.
TFakeHttpCli CacheRatingCli()
{
    TFakeHttpCli http;
    http.rateOthers = [](const std::string& code) {
        return code.starts_with("GC") ? std::optional<std::string>("4.5") : std::nullopt;
    };
    return http;
}

class SeveralFilesTest : public ::testing::Test {
protected:
    SeveralFilesTest() { fs::create_directory(scratch.path() / "tmp"); }

    TRatedFileSettings Settings() const { return {(scratch.path() / "tmp").string(), {}}; }
    // The bytes of each file before the run, to compare with after it.
    static std::vector<std::string> Contents(const std::vector<fs::path>& files)
    {
        std::vector<std::string> contents;
        for (const fs::path& file : files)
            contents.push_back(ReadBytes(file));
        return contents;
    }
    static std::vector<TFileOutcome> Outcomes(const std::vector<TFileReport>& reports)
    {
        std::vector<TFileOutcome> outcomes;
        for (const TFileReport& report : reports)
            outcomes.push_back(report.outcome);
        return outcomes;
    }

    TScratchFolder scratch;
    TLog log;
    TFakeHttpCli http = CacheRatingCli();
    TRecordingWindow window{log};
    TWaypoints waypoints;
    TAddRatings job{waypoints, window, http, {"http://ratings.example/api.php", (scratch.path() / "tmp").string()}};
};

// The whole device in one run, as the window starts it from the path box: the names of every
// file in one list, in the files' order, sent once; each file as the plain rewrite gives it with
// that list; the zip's members each the plain rewrite of their own bytes; the track file and the
// subfolder left alone; the counters the run's.
TEST_F(SeveralFilesTest, DevicesRootIsOneListOneSendingAndEachFileItsOwnRewrite)
{
    const TDeviceTree device = MakeDeviceTree(scratch.path() / "GARMIN", ZipFixture("pocket_query.zip"));
    const std::vector<std::string> before = Contents(device.rated);
    const std::string track = ReadBytes(device.track);
    const fs::path current = device.root / "Garmin" / "GPX" / "Current" / "Current.gpx";
    const std::string currentBefore = ReadBytes(current);

    ASSERT_EQ(job.AddRatings(device.root.string()), TAddRatingsOutcome::Rewritten);

    ASSERT_EQ(http.bodies.size(), 1u);
    // Sent from the newest name back: the zip's, then the CR LF file's, then the LF file's.
    EXPECT_TRUE(http.bodies[0].ends_with(":GCDEV05:GCDEV04:GCDEV03:GCDEV02:GCDEV01")) << http.bodies[0];
    EXPECT_EQ(window.messenger.messages, (TMessages{{"GPX File updated with ratings", TMessageIcon::Information}}));
    EXPECT_EQ(window.waypoints, std::to_string(waypoints.GetCount()));
    EXPECT_GT(waypoints.GetCount(), 5);
    EXPECT_EQ(window.ratings, std::to_string(waypoints.GetRatedCount()));

    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_TRUE(SameBytes(ReadBytes(device.rated[i]), ReferenceRewrite(before[i], waypoints, TPlacement::end)));
    const std::string zipAfter = ReadBytes(device.rated[2]);
    TZipMemorySource oldSource(before[2]);
    TZipMemorySource newSource(zipAfter);
    TZipArchive oldArchive;
    TZipArchive newArchive;
    ASSERT_EQ(oldArchive.Open(oldSource), TZipError::None);
    ASSERT_EQ(newArchive.Open(newSource), TZipError::None);
    ASSERT_EQ(newArchive.Members().size(), oldArchive.Members().size());
    for (std::size_t m = 0; m < oldArchive.Members().size(); ++m) {
        SCOPED_TRACE(oldArchive.Members()[m].name);
        TStringSink oldMember;
        TStringSink newMember;
        ASSERT_EQ(oldArchive.Inflate(m, oldMember), TZipError::None);
        ASSERT_EQ(newArchive.Inflate(m, newMember), TZipError::None);
        EXPECT_TRUE(SameBytes(newMember.bytes, ReferenceRewrite(oldMember.bytes, waypoints, TPlacement::end)));
    }
    // The GGZ's data files as the plain rewrite gives them, its index true to them.
    const std::string ggz = ReadBytes(device.ggz);
    EXPECT_EQ(GgzProblem(ggz), "");
    const std::vector<TUnzippedMember> ggzMembers = Unzipped(ggz);
    ASSERT_FALSE(ggzMembers.empty());
    EXPECT_EQ(ggzMembers[0].name, device.ggzBefore.dataNames[0]);
    EXPECT_TRUE(SameBytes(ggzMembers[0].bytes, ReferenceRewrite(device.ggzBefore.data[0], waypoints, TPlacement::end)));
    EXPECT_EQ(ReadBytes(device.track), track);
    EXPECT_EQ(ReadBytes(current), currentBefore);
}

// One list in batches of 250, whatever file each name came from.
TEST_F(SeveralFilesTest, TheListIsSentInBatchesAcrossTheFiles)
{
    const fs::path first = scratch.path() / "first.gpx";
    const fs::path second = scratch.path() / "second.gpx";
    WriteBytes(first, PocketQuery(200, 400));
    WriteBytes(second, WithLineFeeds(PocketQuery(100, 400)));
    TSeveralFiles files({first.string(), second.string()}, Settings());

    ASSERT_EQ(job.AddRatings(files), TAddRatingsOutcome::Rewritten);

    EXPECT_EQ(http.bodies.size(), (waypoints.GetCount() + 249) / 250);
    EXPECT_GT(http.bodies.size(), 1u);
    EXPECT_EQ(Outcomes(files.Reports(TAddRatingsOutcome::Rewritten)),
        (std::vector<TFileOutcome>{TFileOutcome::Rewritten, TFileOutcome::Rewritten}));
}

// A file that cannot be read and one that cannot be written are left as they are and say why
// with their paths; the others are written.
TEST_F(SeveralFilesTest, EachFileFailsOnItsOwnAndTheOthersAreWritten)
{
    const TDeviceTree device = MakeDeviceTree(scratch.path() / "GARMIN");
    const fs::path missing = scratch.path() / "missing.gpx";
    const fs::path locked = device.rated[0];
    fs::permissions(locked, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const std::string lockedBefore = ReadBytes(locked);
    TSeveralFiles files({missing.string(), device.root.string()}, Settings());

    const TAddRatingsOutcome outcome = job.AddRatings(files);
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_write);

    EXPECT_EQ(outcome, TAddRatingsOutcome::Rewritten);
    EXPECT_EQ(http.bodies.size(), 1u);
    const std::vector<TFileReport> reports = files.Reports(outcome);
    EXPECT_EQ(Outcomes(reports),
        (std::vector<TFileOutcome>{TFileOutcome::Failed, TFileOutcome::Failed, TFileOutcome::Rewritten,
            TFileOutcome::NothingToRate, TFileOutcome::Rewritten}));
    ASSERT_EQ(reports.size(), 5u);
    for (const std::size_t failed : {0u, 1u}) {
        SCOPED_TRACE(reports[failed].path);
        // The why in the words the front ends give it.
        const TFileWhy& why = reports[failed].why;
        const std::string said = why.message ? MessageText(*why.message) : why.text;
        EXPECT_NE(said.find("\n" + reports[failed].path + ": "), std::string::npos) << said;
        EXPECT_NE(window.messenger.messages.end(),
            std::find(window.messenger.messages.begin(), window.messenger.messages.end(),
                TRecordingMessenger::TMessage{said, TMessageIcon::Warning}));
    }
    EXPECT_EQ(ReadBytes(locked), lockedBefore);
    EXPECT_NE(ReadBytes(device.rated[1]).find("Cache GCDEV03 (4.5)"), std::string::npos);
    EXPECT_EQ(window.messenger.messages.back(),
        (TRecordingMessenger::TMessage{"GPX File updated with ratings", TMessageIcon::Information}));
}

// Cancel while the names are out: no file is written, and each says it was cancelled.
TEST_F(SeveralFilesTest, CancelLeavesEveryFileAsItWas)
{
    const TDeviceTree device = MakeDeviceTree(scratch.path() / "GARMIN");
    const std::vector<std::string> before = Contents(device.rated);
    const std::string ggzBefore = ReadBytes(device.ggz);
    http.duringPost = [&] { job.Cancel(); };
    TSeveralFiles files({device.root.string()}, Settings());

    const TAddRatingsOutcome outcome = job.AddRatings(files);

    EXPECT_EQ(outcome, TAddRatingsOutcome::Cancelled);
    EXPECT_EQ(Contents(device.rated), before);
    EXPECT_EQ(ReadBytes(device.ggz), ggzBefore);
    EXPECT_EQ(Outcomes(files.Reports(outcome)),
        (std::vector<TFileOutcome>{
            TFileOutcome::Cancelled, TFileOutcome::Cancelled, TFileOutcome::NothingToRate, TFileOutcome::Cancelled}));
}

// No cache rated: the files stay, and say so; files of nothing but tracks hold no waypoint.
TEST_F(SeveralFilesTest, WithoutRatingsOrWaypointsNothingIsWritten)
{
    const TDeviceTree device = MakeDeviceTree(scratch.path() / "GARMIN");
    const std::vector<std::string> before = Contents(device.rated);
    http.rateOthers = nullptr;
    TSeveralFiles files({device.root.string()}, Settings());

    const TAddRatingsOutcome outcome = job.AddRatings(files);

    EXPECT_EQ(outcome, TAddRatingsOutcome::NoRatings);
    EXPECT_EQ(Contents(device.rated), before);
    EXPECT_EQ(Outcomes(files.Reports(outcome)),
        (std::vector<TFileOutcome>{
            TFileOutcome::NoRatings, TFileOutcome::NoRatings, TFileOutcome::NothingToRate, TFileOutcome::NoRatings}));

    window.messenger.messages.clear();
    TSeveralFiles tracks({device.track.string(), device.track.string()}, Settings());
    EXPECT_EQ(job.AddRatings(tracks), TAddRatingsOutcome::NotStarted);
    EXPECT_EQ(window.messenger.messages, (TMessages{{"No waypoints found in GPX file", TMessageIcon::Warning}}));
    EXPECT_EQ(Outcomes(tracks.Reports(TAddRatingsOutcome::NotStarted)),
        (std::vector<TFileOutcome>{TFileOutcome::NothingToRate}));
}

// Folders that hold nothing to rate are refused as a file that does not open is: the window's
// fields stay as they were, and the service is not asked.
TEST_F(SeveralFilesTest, FoldersWithoutFilesDoNotOpen)
{
    fs::create_directories(scratch.path() / "empty" / "Garmin" / "GPX");
    const std::string empty = (scratch.path() / "empty").string();

    EXPECT_EQ(job.AddRatings(empty), TAddRatingsOutcome::NotStarted);

    EXPECT_EQ(window.messenger.messages,
        (TMessages{{"Unable to open GPX file\n" + empty + ": The folder holds no GPX, zip or GGZ file",
            TMessageIcon::Warning}}));
    EXPECT_EQ(std::count(log.begin(), log.end(), "ResetInfo"), 0);
    EXPECT_TRUE(http.bodies.empty());
}

} // namespace

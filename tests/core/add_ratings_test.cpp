// The Add Ratings run, driven through a recording window and a scripted HTTP client that
// answers like the rating service, over the real waypoint list, scanner, exchange and rewriter.

#include "core/add_ratings.h"
#include "core/http_cli.h"
#include "core/percentage.h"
#include "core/waypoints.h"
#include "tests/support/fake_http_cli.h"
#include "tests/support/file_contents.h"
#include "tests/support/gpx_builder.h"
#include "tests/support/held_files.h"
#include "tests/support/recording_window.h"
#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

namespace fs = std::filesystem;

std::vector<std::string> Codes(int count)
{
    std::vector<std::string> codes;
    for (int i = 1; i <= count; ++i)
        codes.push_back("GCT" + std::to_string(1000 + i));
    return codes;
}

using TMessages = std::vector<TRecordingMessenger::TMessage>;

constexpr const char* kServiceAddress = "http://ratings.example/api.php";

class AddRatingsTest : public ::testing::Test {
protected:
    AddRatingsTest()
    {
        fs::create_directory(scratch.path() / "tmp");
        http.log = &log;
    }

    fs::path WriteGpx(const std::vector<std::string>& codes, const std::string& name = "caches.gpx")
    {
        const fs::path path = scratch.path() / name;
        WriteBytes(path.string(), PocketQueryWith(codes));
        return path;
    }
    void RateAll(const std::vector<std::string>& codes, const std::string& rating)
    {
        for (const std::string& code : codes)
            http.ratings[code] = rating;
    }
    int Count(const std::string& entry) const { return static_cast<int>(std::count(log.begin(), log.end(), entry)); }

    // The current folder, so that a run that wrote anything there would show; its "tmp" is the
    // run's temporary folder.
    TScratchFolder scratch{kAsCurrentFolder};
    TLog log;
    TFakeHttpCli http;
    TRecordingWindow window{log};
    TWaypoints waypoints;
    TAddRatings run{waypoints, window, http, {kServiceAddress, (scratch.path() / "tmp").string()}};
};

// Files that do not open: nothing of the window changes and the service is not asked.
class UnopenableFileTest : public AddRatingsTest, public ::testing::WithParamInterface<std::string> { };

TEST_P(UnopenableFileTest, WarnsAndLeavesTheWindowAsItWas)
{
    fs::create_directory(scratch.path() / "a folder.gpx");
#ifndef _WIN32
    ::mkfifo((scratch.path() / "a pipe.gpx").c_str(), 0600);
#endif
    const std::string path = GetParam().empty() ? "" : (scratch.path() / GetParam()).string();

    EXPECT_EQ(run.AddRatings(path), TAddRatingsOutcome::NotStarted);

    // The usual text, then the file and why; an empty path names no file.
    ASSERT_EQ(window.messenger.messages.size(), 1u);
    const auto& [text, icon] = window.messenger.messages[0];
    EXPECT_EQ(icon, TMessageIcon::Warning);
    if (path.empty()) {
        EXPECT_EQ(text, "Unable to open GPX file");
    } else {
        const std::string second = "\n" + path + ": ";
        EXPECT_EQ(text.substr(0, 23 + second.size()), "Unable to open GPX file" + second);
        EXPECT_GT(text.size(), 23 + second.size()) << "no reason given";
        EXPECT_EQ(text.find('\n', 24), std::string::npos);
    }
    EXPECT_EQ(window.waypoints, "(untouched)");
    EXPECT_EQ(window.status, "(untouched)");
    EXPECT_EQ(Count("ResetInfo"), 0);
    EXPECT_EQ(http.posts, 0);
}

#ifndef _WIN32
std::string UnopenableCaseName(const ::testing::TestParamInfo<std::string>& info)
{
    static const char* const names[] = {"EmptyPath", "NoSuchFile", "Folder", "Pipe", "EndlessDevice"};
    return names[info.index];
}

INSTANTIATE_TEST_SUITE_P(Paths, UnopenableFileTest,
    ::testing::Values("", "missing.gpx", "a folder.gpx", "a pipe.gpx", "/dev/zero"), UnopenableCaseName);
#else
// Windows has no pipes among the files of a folder; its devices answer to their names in every
// folder.
std::string UnopenableCaseName(const ::testing::TestParamInfo<std::string>& info)
{
    static const char* const names[] = {"EmptyPath", "NoSuchFile", "Folder", "ConsoleInput", "EndlessDevice"};
    return names[info.index];
}

INSTANTIATE_TEST_SUITE_P(Paths, UnopenableFileTest,
    ::testing::Values("", "missing.gpx", "a folder.gpx", "CONIN$", "NUL"), UnopenableCaseName);
#endif

// Another run writes its temporary copy for longer than anyone wants to wait. The run waits with
// the window's events running, Cancel enabled and Add Ratings disabled as while sending; Cancel
// ends the wait, and the file stays as it was.
TEST_F(AddRatingsTest, CancelEndsTheWaitForAnotherRunsCopy)
{
    const fs::path path = WriteGpx({"GCTAV01", "GCTAV02"});
    const std::string original = ReadBytes(path);
    http.ratings = {{"GCTAV02", "4.5"}};
    THeldTemporaryCopy held(scratch.path() / "tmp");
    ASSERT_TRUE(held.IsHeld());
    window.duringWait = [this] {
        EXPECT_TRUE(window.cancelEnabled);
        EXPECT_FALSE(window.addEnabled);
        EXPECT_TRUE(run.IsSending()) << "the front ends hand Esc and closing to Cancel only then";
        if (window.waits == 3)
            run.Cancel();
    };

    EXPECT_EQ(run.AddRatings(path.string()), TAddRatingsOutcome::Cancelled);

    EXPECT_EQ(window.waits, 3);
    EXPECT_EQ(window.statuses,
        (std::vector<std::string>{"", "Sending data to site...", "Creating GPX File...", "Cancelled..."}));
    // As after a Cancel while sending: nothing claims ratings that never reached the file.
    EXPECT_EQ(window.waypoints, "2");
    EXPECT_EQ(window.ratings, "0");
    EXPECT_EQ(window.pcent, "0");
    EXPECT_EQ(window.messenger.messages, TMessages{});
    EXPECT_EQ(ReadBytes(path), original);
    held.Release();
    EXPECT_EQ(ReadBytes(held.path()), "the other run's copy");
    EXPECT_TRUE(window.addEnabled);
    EXPECT_FALSE(window.cancelEnabled);
    EXPECT_FALSE(run.IsSending());
}

// The rewrite's failure is shown in a box that may stay open for long: by then the rewrite has
// let go of its copy, so another run need not wait for the user to close it.
TEST_F(AddRatingsTest, RewriteFailureIsShownOnceTheCopyIsGone)
{
    const fs::path path = WriteGpx({"GCTAV01"});
    http.ratings = {{"GCTAV01", "4.5"}};
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    std::vector<std::string> left_at_message;
    window.onMessage
        = [&](const std::string&) { left_at_message = FolderEntries(PrivateFolderUnder(scratch.path() / "tmp")); };

    EXPECT_EQ(run.AddRatings(path.string()), TAddRatingsOutcome::RewriteFailed);

    fs::permissions(path, fs::perms::owner_all);
    EXPECT_EQ(window.messenger.messages,
        (TMessages{
            {"Failed to replace GPX file\n" + path.string() + ": The file is read-only", TMessageIcon::Warning}}));
    EXPECT_EQ(left_at_message, std::vector<std::string>{});
}

TEST_F(AddRatingsTest, FileWithoutWaypointsWarnsWithEmptyStatusAndSendsNothing)
{
    const fs::path path = WriteGpx({});

    EXPECT_EQ(run.AddRatings(path.string()), TAddRatingsOutcome::NotStarted);

    EXPECT_EQ(window.waypoints, "0");
    EXPECT_EQ(window.status, "");
    EXPECT_EQ(window.messenger.messages, (TMessages{{"No waypoints found in GPX file", TMessageIcon::Warning}}));
    EXPECT_EQ(http.posts, 0);
    EXPECT_TRUE(window.addEnabled);
}

TEST_F(AddRatingsTest, RatedRunRewritesTheFileAndReportsCountsAndShare)
{
    const fs::path path = WriteGpx({"GCTAV01", "GCTAV02", "GCTAV03"});
    http.ratings = {{"GCTAV02", "4.5"}};

    EXPECT_EQ(run.AddRatings(path.string()), TAddRatingsOutcome::Rewritten);

    EXPECT_EQ(window.statuses,
        (std::vector<std::string>{"", "Sending data to site...", "Creating GPX File...", "Finished..."}));
    EXPECT_EQ(window.waypoints, "3");
    EXPECT_EQ(window.ratings, "1");
    EXPECT_EQ(window.pcent, "33.33%");
    EXPECT_EQ(window.messenger.messages, (TMessages{{"GPX File updated with ratings", TMessageIcon::Information}}));
    const std::string gpx = ReadBytes(path);
    EXPECT_NE(gpx.find("<groundspeak:name>Cache GCTAV02 (4.5)</groundspeak:name>\r\n"), std::string::npos) << gpx;
    EXPECT_NE(gpx.find("<desc>Cache GCTAV02 by tester, Traditional Cache (1.5/2) (4.5)</desc>\r\n"), std::string::npos);
    EXPECT_NE(gpx.find("<groundspeak:name>Cache GCTAV01</groundspeak:name>"), std::string::npos);
    // The names go to the address the front end handed in.
    EXPECT_EQ(http.urls, std::vector<std::string>{kServiceAddress});
}

TEST_F(AddRatingsTest, RunWithoutRatingsLeavesTheFileAloneAndSaysSo)
{
    const fs::path path = WriteGpx({"GCTAV01", "GCTAV02"});
    const std::string before = ReadBytes(path);

    EXPECT_EQ(run.AddRatings(path.string()), TAddRatingsOutcome::NoRatings);

    EXPECT_EQ(window.status, "Finished...");
    EXPECT_EQ(window.ratings, "0");
    EXPECT_EQ(window.pcent, "0.00%");
    EXPECT_EQ(window.messenger.messages,
        (TMessages{{"No ratings found for the waypoints in the GPX file", TMessageIcon::Information}}));
    EXPECT_EQ(ReadBytes(path), before);
}

// The time-out runs from the start of each request to its end, and the window goes back to
// idle in the order of the run.
TEST_F(AddRatingsTest, WindowGoesBackToIdleInTheOrderOfTheRun)
{
    const fs::path path = WriteGpx({"GCTAV01"});
    http.ratings = {{"GCTAV01", "3"}};

    run.AddRatings(path.string());

    const TLog expected = {"ResetInfo", "waypoints=1", "status=Sending data to site...", "add off", "cancel on",
        "timer off", "timer on", "post", "timer off", "timer off", "add on", "cancel off",
        "status=Creating GPX File...", "ratings=1", "pcent=100.00%", "status=Finished..."};
    EXPECT_EQ(log, expected);
    EXPECT_FALSE(window.timerRunning);
}

TEST_F(AddRatingsTest, WhileSendingOnlyCancelIsOffered)
{
    const fs::path path = WriteGpx({"GCTAV01"});
    bool addEnabled = true, cancelEnabled = false, timerRunning = false, sending = false;
    http.duringPost = [&] {
        addEnabled = window.addEnabled;
        cancelEnabled = window.cancelEnabled;
        timerRunning = window.timerRunning;
        sending = run.IsSending();
    };

    run.AddRatings(path.string());

    EXPECT_FALSE(addEnabled);
    EXPECT_TRUE(cancelEnabled);
    EXPECT_TRUE(timerRunning);
    EXPECT_TRUE(sending);
    EXPECT_TRUE(window.addEnabled);
    EXPECT_FALSE(window.cancelEnabled);
    EXPECT_FALSE(run.IsSending());
}

// The time-out measures one request: a file of several batches gets a fresh interval for each.
TEST_F(AddRatingsTest, TimeoutStartsAfreshBeforeEveryRequest)
{
    const fs::path path = WriteGpx(Codes(600));

    run.AddRatings(path.string());

    ASSERT_EQ(http.posts, 3);
    for (auto post = std::find(log.begin(), log.end(), "post"); post != log.end();
         post = std::find(post + 1, log.end(), "post")) {
        ASSERT_GE(post - log.begin(), 2);
        EXPECT_EQ(*(post - 1), "timer on");
        EXPECT_EQ(*(post - 2), "timer off");
    }
}

TEST_F(AddRatingsTest, CancelDuringTheSecondOfThreeBatchesWritesNothing)
{
    const std::vector<std::string> codes = Codes(600);
    const fs::path path = WriteGpx(codes);
    const std::string before = ReadBytes(path);
    RateAll(codes, "2.5");
    http.duringPost = [&] {
        if (http.posts == 2)
            run.Cancel();
    };

    EXPECT_EQ(run.AddRatings(path.string()), TAddRatingsOutcome::Cancelled);

    EXPECT_EQ(http.posts, 2);
    EXPECT_EQ(Count("abort"), 1);
    EXPECT_EQ(window.status, "Cancelled...");
    EXPECT_EQ(window.ratings, "0");
    EXPECT_EQ(window.pcent, "0");
    EXPECT_TRUE(window.messenger.messages.empty());
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_EQ(waypoints.GetRatedCount(), 250) << "the first batch's ratings stay in the list";
    EXPECT_TRUE(window.addEnabled);
    EXPECT_FALSE(window.cancelEnabled);
    // The window hears that the sending is over, so that no progress stays shown.
    std::vector<int> sent;
    for (const TSendingProgress& progress : window.progressShown)
        sent.push_back(progress.Sending() ? progress.sent : -1);
    EXPECT_EQ(sent, (std::vector<int>{0, 1, 2, -1}));
}

TEST_F(AddRatingsTest, TimeoutWarnsOnceAndEndsTheRunCancelled)
{
    const std::vector<std::string> codes = Codes(600);
    const fs::path path = WriteGpx(codes);
    const std::string before = ReadBytes(path);
    RateAll(codes, "1");
    http.duringPost = [&] {
        if (http.posts == 1)
            run.TimeOut();
    };

    EXPECT_EQ(run.AddRatings(path.string()), TAddRatingsOutcome::Cancelled);

    EXPECT_EQ(http.posts, 1);
    EXPECT_EQ(window.messenger.messages,
        (TMessages{{std::string("Failed to connect to site.\n") + kServiceAddress + ": No answer in 30 seconds",
            TMessageIcon::Warning}}));
    EXPECT_EQ(window.status, "Cancelled...");
    EXPECT_EQ(ReadBytes(path), before);
    // Stopped before anything else, so the box can stay open past the interval.
    const auto abort = std::find(log.begin(), log.end(), "abort");
    ASSERT_NE(abort, log.end());
    EXPECT_EQ(*(abort - 1), "timer off");
    EXPECT_EQ(*(abort - 2), "post");
}

TEST_F(AddRatingsTest, NextRunClearsTheCancelFlagAndSendsNormally)
{
    const std::vector<std::string> codes = {"GCTAV01", "GCTAV02"};
    const fs::path path = WriteGpx(codes);
    RateAll(codes, "5");
    http.duringPost = [&] { run.Cancel(); };
    ASSERT_EQ(run.AddRatings(path.string()), TAddRatingsOutcome::Cancelled);
    ASSERT_NE(run.CancelFlag(), 0);

    http.duringPost = nullptr;
    EXPECT_EQ(run.AddRatings(path.string()), TAddRatingsOutcome::Rewritten);

    EXPECT_EQ(run.CancelFlag(), 0);
    EXPECT_EQ(window.status, "Finished...");
    EXPECT_EQ(window.ratings, "2");
    EXPECT_NE(ReadBytes(path).find("<groundspeak:name>Cache GCTAV01 (5)</groundspeak:name>"), std::string::npos);
}

// The placement is read once the names are out: a choice made while sending decides.
class PlacementTest : public AddRatingsTest, public ::testing::WithParamInterface<bool> { };

TEST_P(PlacementTest, ChoiceMadeWhileSendingDecides)
{
    const bool beginningChosenWhileSending = GetParam();
    const fs::path path = WriteGpx({"GCTAV07"});
    http.ratings = {{"GCTAV07", "3.5"}};
    window.optionBeginning = !beginningChosenWhileSending;
    http.duringPost = [&] { window.optionBeginning = beginningChosenWhileSending; };

    ASSERT_EQ(run.AddRatings(path.string()), TAddRatingsOutcome::Rewritten);

    const std::string expected = beginningChosenWhileSending
        ? "<groundspeak:name>(3.5) Cache GCTAV07</groundspeak:name>"
        : "<groundspeak:name>Cache GCTAV07 (3.5)</groundspeak:name>";
    EXPECT_NE(ReadBytes(path).find(expected), std::string::npos) << ReadBytes(path);
}

INSTANTIATE_TEST_SUITE_P(Options, PlacementTest, ::testing::Bool(),
    [](const auto& info) { return info.param ? std::string("Beginning") : std::string("End"); });

// A rewrite that fails has said why; the run must not claim that the file has the ratings.
TEST_F(AddRatingsTest, FailedRewriteShowsOnlyItsOwnWarning)
{
    const fs::path path = WriteGpx({"GCTAV01"});
    http.ratings = {{"GCTAV01", "4"}};
    http.duringPost = [&] { fs::remove(path); }; // the file is moved away while the names are out

    EXPECT_EQ(run.AddRatings(path.string()), TAddRatingsOutcome::RewriteFailed);

    ASSERT_EQ(window.messenger.messages.size(), 1u);
    EXPECT_EQ(window.messenger.messages[0].second, TMessageIcon::Warning);
    EXPECT_NE(window.messenger.messages[0].first, "GPX File updated with ratings");
    EXPECT_EQ(window.status, "Finished...");
    EXPECT_EQ(window.ratings, "1");
}

TEST_F(AddRatingsTest, RunWorksOnThePathItWasGiven)
{
    const fs::path path = WriteGpx({"GCTAV01"});
    std::string pathBox = path.string();
    http.ratings = {{"GCTAV01", "4"}};
    http.duringPost = [&] { pathBox = "typed meanwhile.gpx"; };

    EXPECT_EQ(run.AddRatings(pathBox), TAddRatingsOutcome::Rewritten);
    EXPECT_NE(ReadBytes(path).find("Cache GCTAV01 (4)"), std::string::npos);
}

struct TShareCase {
    const char* name;
    int rated;
    int total;
    const char* text;
};

class PercentageTest : public ::testing::TestWithParam<TShareCase> { };

TEST_P(PercentageTest, TwoDecimalsOfTheFloatWithTiesToEven)
{
    EXPECT_EQ(FormatPercentage(GetParam().rated, GetParam().total), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Shares, PercentageTest,
    ::testing::Values(TShareCase{"OneOfThree", 1, 3, "33.33%"}, TShareCase{"TwoOfThree", 2, 3, "66.67%"},
        TShareCase{"ExactTieGoesDown", 1, 32, "3.12%"}, TShareCase{"FloatTieGoesUp", 23, 160, "14.38%"},
        TShareCase{"All", 7, 7, "100.00%"}, TShareCase{"None", 0, 5, "0.00%"},
        TShareCase{"LargeFile", 1999, 2000, "99.95%"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

// The time-out counts only while a request is in flight: a failure message left open between
// two requests stops nothing, and a run whose every request fails says so once, at its first
// failure, and goes on sending.
TEST_F(AddRatingsTest, TimeOutCountsOnlyWhileARequestIsInFlight)
{
    std::vector<std::string> codes;
    for (int n = 0; n < 600; ++n)
        codes.push_back("GCTAV" + std::to_string(n));
    const fs::path path = WriteGpx(codes);
    std::vector<bool> timerRunningInPosts;
    http.duringPost = [&] {
        timerRunningInPosts.push_back(window.timerRunning);
        http.Abort();
    };

    EXPECT_EQ(run.AddRatings(path.string()), TAddRatingsOutcome::NoRatings);

    EXPECT_EQ(timerRunningInPosts, (std::vector<bool>{true, true, true}));
    EXPECT_EQ(window.messenger.messages,
        (TMessages{{std::string("Failed to get ratings data from the web site. Please try again.\n") + kServiceAddress,
                       TMessageIcon::Warning},
            {"No ratings found for the waypoints in the GPX file", TMessageIcon::Information}}));
    EXPECT_EQ(window.timerRunningAtMessages, (std::vector<bool>{false, false}));
    // The last batch's counts, then the word that the sending is over.
    ASSERT_GE(window.progressShown.size(), 2u);
    EXPECT_EQ(window.progressShown.rbegin()[1].sent, 3);
    EXPECT_EQ(window.progressShown.rbegin()[1].failed, 3);
    EXPECT_FALSE(window.progressShown.back().Sending());
    EXPECT_FALSE(window.timerRunning);
}

} // namespace

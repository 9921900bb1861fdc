// The ratings job as a front end holds it, over the Qt client and a scripted service on
// 127.0.0.1. Its runs are the window's and the terminal's; what is its own is the binding of
// the transport to its reply file.
#include "service/ratings_job.h"

#include "core/waypoints.h"
#include "service/transports/qt_http_cli.h"
#include "tests/support/file_contents.h"
#include "tests/support/gpx_builder.h"
#include "tests/support/recording_window.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/scripted_rating_service.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A front end may keep its transport longer than a job (the window keeps its client): once the
// job is gone, the transport's document events must reach nothing of it.
TEST(RatingsJob, LeavesTheTransportUnboundWhenItGoes)
{
    TScratchFolder scratch;
    fs::create_directory(scratch.path() / "tmp");
    WriteBytes(scratch / "caches.gpx", PocketQueryWith({"GCJOB01"}));
    TScriptedRatingService service;
    TQtHttpCli http;
    {
        TLog log;
        TRecordingWindow window(log);
        TWaypoints waypoints;
        TRatingsJob job(waypoints, window, http, {service.Url(), scratch / "tmp"});
        ASSERT_EQ(job.AddRatings(scratch / "caches.gpx"), TAddRatingsOutcome::Rewritten);
    }
    EXPECT_FALSE(http.OnDocBegin);
    EXPECT_FALSE(http.OnDocEnd);
    // The transport goes on without the job: a reply with a body goes nowhere.
    EXPECT_TRUE(http.Post(service.Url(), "waypoints=:GCJOB01"));
    EXPECT_EQ(service.RequestCount(), 2);
}

// The closing messages of a run may stay open for long: by then nothing of the run is held, its
// replies and their folder are gone, and so are the rewrite's copy and its locks.
TEST(RatingsJob, ClosingMessagesComeOnceTheRunHoldsNothing)
{
    TScratchFolder scratch;
    fs::create_directory(scratch.path() / "tmp");
    const fs::path gpx = scratch.path() / "caches.gpx";
    TScriptedRatingService service;
    TQtHttpCli http;
    TLog log;
    TRecordingWindow window(log);
    std::vector<std::vector<std::string>> left_at_messages;
    window.onMessage = [&](const std::string&) {
        left_at_messages.push_back(FolderEntries(PrivateFolderUnder(scratch.path() / "tmp")));
    };
    TWaypoints waypoints;
    TRatingsJob job(waypoints, window, http, {service.Url(), (scratch.path() / "tmp").string()});

    WriteBytes(gpx, PocketQueryWith({"GCJOB01"}));
    EXPECT_EQ(job.AddRatings(gpx), TAddRatingsOutcome::Rewritten);
    // Read-only: the rewrite fails with its own message.
    fs::permissions(gpx, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_EQ(job.AddRatings(gpx), TAddRatingsOutcome::RewriteFailed);
    fs::permissions(gpx, fs::perms::owner_all);

    EXPECT_EQ(window.messenger.messages,
        (std::vector<TRecordingMessenger::TMessage>{{"GPX File updated with ratings", TMessageIcon::Information},
            {"Failed to replace GPX file\n" + gpx.string() + ": The file is read-only", TMessageIcon::Warning}}));
    EXPECT_EQ(left_at_messages, (std::vector<std::vector<std::string>>{{}, {}}));
}

} // namespace

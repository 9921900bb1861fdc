#pragma once

// One Add Ratings run of a file as the window or tavorine-cli makes it, in a folder of its own,
// over the real scanner, rewriter and zip unit and a fake service that knows `ratings`; and what
// the archive tests compare a run with.

#include "core/add_ratings.h"
#include "core/waypoints.h"
#include "tests/support/fake_http_cli.h"
#include "tests/support/file_contents.h"
#include "tests/support/recording_window.h"
#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

struct TRatedRun {
    explicit TRatedRun(const std::map<std::string, std::string>& ratings, bool beginning = false) : http(ratings)
    {
        std::filesystem::create_directory(scratch.path() / "tmp");
        window.optionBeginning = beginning;
    }
    TAddRatingsOutcome Rate(const std::filesystem::path& path) { return job.AddRatings(path.string()); }
    std::string Temporary() const { return (scratch.path() / "tmp").string(); }

    TScratchFolder scratch;
    TLog log;
    TFakeHttpCli http;
    TRecordingWindow window{log};
    TWaypoints waypoints;
    TAddRatings job{waypoints, window, http, {"http://ratings.example/api.php", (scratch.path() / "tmp").string()}};
};

// The rewrite of `gpx` as a GPX file on its own, by a run of its own with the same ratings.
inline std::string RatedAlone(const std::string& gpx, const std::map<std::string, std::string>& ratings, bool beginning)
{
    TRatedRun alone(ratings, beginning);
    const std::filesystem::path path = alone.scratch.path() / "alone.gpx";
    WriteBytes(path, gpx);
    const TAddRatingsOutcome outcome = alone.Rate(path);
    EXPECT_TRUE(outcome == TAddRatingsOutcome::Rewritten || outcome == TAddRatingsOutcome::NoRatings);
    return ReadBytes(path);
}

// Info-ZIP's own test of every member's data against its records, where the build found unzip.
inline void ExpectUnzipPasses(const std::filesystem::path& path)
{
#ifdef TAVORINE_UNZIP
    const std::string command = std::string(TAVORINE_UNZIP) + " -tqq '" + path.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
#else
    (void)path;
#endif
}

// The test writer's GGZ files are what they claim: zips that our reader and Info-ZIP's unzip
// read, with the members, folders and comment asked for, and an index true to the data.

#include "tests/support/ggz_writer.h"

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/rated/ggz_index.h"
#include "core/zip/zip_archive.h"
#include "core/zip/zip_stream.h"
#include "tests/support/file_contents.h"
#include "tests/support/ggz_check.h"
#include "tests/support/gpx_builder.h"
#include "tests/support/scratch_folder.h"

namespace {

// Gathers one inflated member in memory. Write appends, because a member may arrive in several
// pieces, so each member needs a sink of its own.
class TKeepingSink : public TZipSink {
public:
    bool Write(const char* data, std::size_t size) override
    {
        bytes.append(data, size);
        return true;
    }
    std::string bytes;
};

// One archive layout to ask for; `members` is the exact list of names expected, in archive order.
struct TArchiveCase {
    const char* name;
    bool directories;
    bool indexFirst;
    std::string comment;
    std::vector<std::string> members;
};

TEST(GgzWriter, WritesTheMembersFoldersAndCommentAskedFor)
{
    const std::string index = kGgzIndexName;
    // Each level of the index's path has an entry of its own, ending in a slash, with parents
    // before children.
    const std::vector<std::string> folders = {
        "index/", "index/com/", "index/com/garmin/", "index/com/garmin/geocaches/", "index/com/garmin/geocaches/v0/"};
    std::vector<std::string> with_folders = folders;
    with_folders.push_back(index);
    // With the index first, its folders and the index come before data/ and the files in it.
    with_folders.insert(with_folders.end(), {"data/", "data/1.gpx", "data/2.gpx"});
    const TArchiveCase cases[] = {
        {"plain", false, false, "", {"data/1.gpx", "data/2.gpx", index}},
        {"index_first_with_comment", false, true, "written by the tests", {index, "data/1.gpx", "data/2.gpx"}},
        {"folders", true, true, "", with_folders},
    };
    // One folder serves all cases; the files in it are named after the case, so they do not clash.
    const TScratchFolder scratch;
    for (const TArchiveCase& archive_case : cases) {
        TGgzShape shape;
        shape.directoryEntries = archive_case.directories;
        shape.indexFirst = archive_case.indexFirst;
        shape.comment = archive_case.comment;
        const TGgz ggz = MakeGgz({PocketQuery(3, 1500), PocketQueryWith({"GC1", "GC2"})}, shape);
        TZipMemorySource source(ggz.archive);
        TZipArchive archive;
        ASSERT_EQ(archive.Open(source), TZipError::None) << archive_case.name;
        EXPECT_EQ(archive.Comment(), archive_case.comment) << archive_case.name;
        std::vector<std::string> names;
        for (std::size_t i = 0; i < archive.Members().size(); ++i) {
            names.push_back(archive.Members()[i].name);
            TKeepingSink inflated;
            ASSERT_EQ(archive.Inflate(i, inflated), TZipError::None) << names.back();
            // Index and data members must inflate to the very bytes that MakeGgz reports; whatever
            // else turns up is a folder entry and has to be empty.
            if (names.back() == index)
                EXPECT_EQ(inflated.bytes, ggz.index);
            else if (names.back() == "data/1.gpx" || names.back() == "data/2.gpx")
                EXPECT_EQ(inflated.bytes, ggz.data[names.back() == "data/1.gpx" ? 0 : 1]);
            else
                EXPECT_TRUE(inflated.bytes.empty());
        }
        EXPECT_EQ(names, archive_case.members) << archive_case.name;
        // An empty text means that GgzProblem found nothing wrong.
        EXPECT_EQ(GgzProblem(ggz.archive), "") << archive_case.name;
#ifdef TAVORINE_UNZIP
        const auto path = scratch.path() / (std::string(archive_case.name) + ".ggz");
        WriteBytes(path, ggz.archive);
        // The -t option has unzip test the members without extracting them, and qq keeps it quiet,
        // so the exit status is what counts. The quotes keep a path with blanks in one piece.
        const std::string command = std::string(TAVORINE_UNZIP) + " -tqq '" + path.string() + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
#endif
    }
}

TEST(GgzWriter, ListsEachCacheOnceWithTheSpanOfItsShape)
{
    const std::string gpx = PocketQuery(3, 1500);
    for (const TGgzSpan span : {TGgzSpan::Element, TGgzSpan::UpToNextWaypoint}) {
        // The query also holds child waypoints, which are <wpt> elements too but must not be
        // listed, hence three caches and no more.
        const std::vector<TGgzListedCache> caches = ListCaches(gpx, span);
        ASSERT_EQ(caches.size(), 3u);
        for (std::size_t i = 0; i < caches.size(); ++i) {
            const std::string held = gpx.substr(caches[i].span, caches[i].length);
            EXPECT_EQ(caches[i].code, CacheCode(static_cast<int>(i)));
            // rfind from position 0 can match only at the start, so this asks whether the span
            // begins with the tag.
            EXPECT_EQ(held.rfind("<wpt", 0), 0u);
            // The element alone ends with it; the other span runs on to the next waypoint (the
            // cache's child waypoint here) or to the file's closing tag.
            const std::string after = gpx.substr(caches[i].span + caches[i].length, 6);
            if (span == TGgzSpan::Element)
                EXPECT_EQ(held.substr(held.size() - 6), "</wpt>");
            else
                EXPECT_TRUE(after.rfind("<wpt", 0) == 0 || after == "</gpx>") << after;
        }
    }
}

} // namespace

namespace {

TEST(GgzCheck, SeesAnIndexThatNoLongerMatchesItsData)
{
    const TGgz ggz = MakeGgz({PocketQuery(2, 1500)});
    // The text to replace is built from the second cache's own span, so just that entry changes.
    // One byte further on, the span begins after the '<' of its tag, while the data and its CRC
    // stay as they were.
    const std::string position = "<file_pos>" + std::to_string(ggz.caches[1].span) + "</file_pos>";
    std::string moved = ggz.index;
    moved.replace(
        moved.find(position), position.size(), "<file_pos>" + std::to_string(ggz.caches[1].span + 1) + "</file_pos>");
    EXPECT_EQ(GgzProblem(GgzWithIndex(ggz, moved)), "the span of " + CacheCode(1) + " does not hold it");
    std::string stale = ggz.index;
    const std::size_t crc = stale.find("<crc>") + 5;
    // Picks a digit that differs from the old one whatever that was, and keeps the CRC valid hex
    // of the same width, so the index still reads and only the comparison with the data can fail.
    stale[crc] = stale[crc] == '0' ? '1' : '0';
    EXPECT_EQ(GgzProblem(GgzWithIndex(ggz, stale)), "the CRC of 1.gpx is not its index's");
    // A zip closes with its end of central directory record, so cutting the last byte leaves that
    // record incomplete.
    EXPECT_EQ(GgzProblem(ggz.archive.substr(0, ggz.archive.size() - 1)),
        "the zip does not open, or a member does not inflate");
}

} // namespace

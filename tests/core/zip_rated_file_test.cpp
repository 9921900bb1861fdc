// A kind of zip built on the zip rated file, as a GGZ is: a member written after every data
// member, from what their rewrites did. Here the zip's text member takes, for each GPX member, the
// CRC-32 and size of its new content and where each of its waypoints now begins.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "core/platform/file_layer.h"
#include "core/rated/opened_file.h"
#include "core/rated/zip_rated_file.h"
#include "core/waypoints.h"
#include "core/zip/zip_archive.h"
#include "core/zip/zip_stream.h"
#include "tests/core/zip/zip_test_support.h"
#include "tests/support/file_contents.h"
#include "tests/support/recording_messenger.h"
#include "tests/support/scratch_folder.h"

namespace fs = std::filesystem;

namespace {

// Gives the offsets of every "<wpt" in ascending order. The test runs it on the bytes before and
// after the rewrite, so entry n of one list has to belong to entry n of the other.
std::vector<std::size_t> WaypointStarts(const std::string& text)
{
    std::vector<std::size_t> starts;
    for (std::size_t at = text.find("<wpt"); at != std::string::npos; at = text.find("<wpt", at + 1))
        starts.push_back(at);
    return starts;
}

// Stands in for a format with an index: it keeps the data members' bytes at load and, during the
// rewrite, writes one line about each into member 2.
class TIndexedZip final : public TZipRatedFile {
public:
    TIndexedZip(TOpenedFile file, const TRatedFileSettings& settings) : TZipRatedFile(std::move(file), settings) { }

    std::vector<std::string> seen; // the data members' bytes, as the load held them

protected:
    // Copies the bytes, because the view need not outlive the call. The order of calls matters:
    // LateContent pairs seen[d] with rewrites[d].
    bool CheckDataMember(std::size_t, std::string_view bytes, TMessenger&) override
    {
        seen.emplace_back(bytes);
        return true;
    }
    std::vector<std::size_t> LateMembers() const override { return {2}; }
    bool LateContent(std::size_t member, const std::vector<TDataMemberRewrite>& rewrites, const TWaypoints&, TPlacement,
        std::string& content, TMessenger&) override
    {
        EXPECT_EQ(member, 2u);
        std::ostringstream out;
        for (std::size_t d = 0; d < rewrites.size(); ++d) {
            // A line reads: member, 0 or 1 for rewritten, CRC in hex, size, then the waypoint
            // offsets, as in "0 1 1a2b3c4d 512 40 200". std::hex sticks to the stream, so std::dec
            // must follow before the size.
            out << rewrites[d].member << " " << rewrites[d].rewritten << " " << std::hex << rewrites[d].crc32
                << std::dec << " " << rewrites[d].size;
            // The offsets come from the old bytes. For a rewritten member the map turns them into
            // places in the new content; a copied member keeps them as they are.
            for (const std::size_t start : WaypointStarts(seen[d]))
                out << " " << (rewrites[d].rewritten ? rewrites[d].map.NewPlace(start) : start);
            out << "\n";
        }
        content = out.str();
        return true;
    }
};

std::string Inflated(const TZipArchive& archive, std::size_t member)
{
    TStringSink sink;
    EXPECT_EQ(archive.Inflate(member, sink), TZipError::None);
    return sink.bytes;
}

TEST(ZipRatedFileTest, MemberWrittenLastKnowsWhereEveryWaypointWentAndTheNewCrcs)
{
    TScratchFolder scratch;
    fs::create_directory(scratch.path() / "tmp");
    const fs::path zip = scratch.path() / "indexed.zip";
    // WriteRatings changes the file on disk, so the test works on a copy of the fixture.
    WriteBytes(zip, ZipFixture("python_comments.zip"));

    TOpenedFile opened;
    opened.path = zip.string();
    opened.file.reset(OpenForReadingNoWait(opened.path));
    ASSERT_NE(opened.file, nullptr);
    // The identity is taken from the open handle, and before `opened` is moved into the rated file
    // below.
    ASSERT_TRUE(IdentifyOpenFile(opened.file.get(), opened.identity));
    TIndexedZip indexed(std::move(opened), {(scratch.path() / "tmp").string(), {}});
    TWaypoints list;
    TRecordingMessenger messenger;
    ASSERT_TRUE(indexed.LoadNames(list, messenger, SleepThrough));
    // Two data members were loaded; the third member is the text that LateContent fills.
    ASSERT_EQ(indexed.seen.size(), 2u);
    // Only the first member gets a rating: the second is copied as it lay.
    list.SetRating("GC1A05", "4.5");
    ASSERT_TRUE(indexed.WriteRatings(list, TPlacement::beginning, messenger, SleepThrough));
    EXPECT_TRUE(messenger.messages.empty());

    const std::string bytes = ReadBytes(zip);
    TZipMemorySource source(bytes);
    TZipArchive archive;
    ASSERT_EQ(archive.Open(source), TZipError::None);
    ASSERT_EQ(archive.Members().size(), 3u);
    // The index keeps its number in the directory but must lie behind the data it describes.
    EXPECT_GT(archive.Members()[2].localHeaderOffset, archive.Members()[1].localHeaderOffset);
    std::istringstream index(Inflated(archive, 2));
    for (std::size_t d = 0; d < 2; ++d) {
        const std::string content = Inflated(archive, d);
        std::size_t member = 0;
        bool rewritten = false;
        std::uint32_t crc = 0;
        std::uint64_t size = 0;
        // Reads the fields in the order LateContent wrote them, with the same switch to hex and
        // back.
        index >> member >> rewritten >> std::hex >> crc >> std::dec >> size;
        EXPECT_EQ(member, d);
        EXPECT_EQ(rewritten, d == 0);
        // The index's CRC is compared with the directory's here, and below with one computed by
        // zlib over the inflated bytes, so a wrong value shared by index and directory would still
        // show.
        EXPECT_EQ(crc, archive.Members()[d].crc32);
        EXPECT_EQ(size, content.size());
        const uLong actual
            = ::crc32(0, reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size()));
        EXPECT_EQ(crc, static_cast<std::uint32_t>(actual));
        // Walks the waypoints really found in the new content. If the index has too few offsets,
        // `mapped` stays 0 and the comparison fails for a waypoint that starts anywhere else.
        for (const std::size_t start : WaypointStarts(content)) {
            std::size_t mapped = 0;
            index >> mapped;
            EXPECT_EQ(mapped, start) << d;
        }
    }
    // Shows that the rating itself reached the first member, which matching offsets and CRCs alone
    // would not.
    EXPECT_NE(Inflated(archive, 0).find("(4.5) "), std::string::npos);
#ifdef TAVORINE_UNZIP
    const std::string command = std::string(TAVORINE_UNZIP) + " -tqq '" + zip.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
#endif
}

} // namespace

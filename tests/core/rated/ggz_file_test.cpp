// A Garmin GGZ through the whole Add Ratings run, over the real scanner, rewriter and zip unit,
// on GGZ files in the shapes that writers in the wild produce (tests/support/ggz_writer.h):
// each data file comes out as the same GPX file rated alone, the index true to it and otherwise
// as it was, everything else in the archive as it lay; a GGZ whose index does not match its data
// is refused and left byte for byte.

#include "core/add_ratings.h"
#include "core/rated/ggz_index.h"
#include "core/rated/ggz_index_rewrite.h"
#include "core/rated_file.h"
#include "core/waypoints.h"
#include "core/zip/zip_archive.h"
#include "core/zip/zip_stream.h"
#include "tests/support/fake_http_cli.h"
#include "tests/support/file_contents.h"
#include "tests/support/ggz_check.h"
#include "tests/support/ggz_writer.h"
#include "tests/support/gpx_builder.h"
#include "tests/support/rated_run.h"
#include "tests/support/recording_messenger.h"
#include "tests/support/recording_window.h"
#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using TMessages = std::vector<TRecordingMessenger::TMessage>;

using TRun = TRatedRun;

// Two data files, each with its own GPX header: a pocket query with child waypoints between its
// caches, and caches whose name needs a reference.
std::vector<std::string> TwoFiles()
{
    // The name is swapped for one holding a reference, so the scanner has to cope with "Mill &amp;
    // Pond" in the raw bytes. The replacement also shifts the bytes after it. The plain text must
    // occur in the generated file, since a find that fails would make replace throw.
    std::string second = PocketQueryWith({"GC1A2B", "GC77Q", "GCZZ9"});
    const std::string plain = "<groundspeak:name>Cache GC77Q</groundspeak:name>";
    second.replace(second.find(plain), plain.size(), "<groundspeak:name>Mill &amp; Pond</groundspeak:name>");
    return {PocketQuery(4, 1600), second};
}

// Keyed by cache code. Each data file has rated and unrated caches: the first rates two of its
// four, the second leaves GC1A2B out. The rating "3<5" holds a character that XML text must
// escape, so a rewrite that put it in raw would break the GPX.
const std::map<std::string, std::string> kBothFiles{
    {CacheCode(1), "4.5"}, {CacheCode(3), "2"}, {"GC77Q", "3<5"}, {"GCZZ9", "1"}};
// Rates one cache of the second file and none of the first, so within one archive one data file is
// rewritten while the other must come through unchanged.
const std::map<std::string, std::string> kSecondFileOnly{{"GC1A2B", "5/5"}};

// Makes two index texts comparable when their CRC digits may differ in value, case or width:
// "<crc>0A1B2C3D</crc>" becomes "<crc>CRC</crc>". Takes its argument by value, so the caller's
// index keeps its real digits for the separate CRC check.
std::string WithCrcsMasked(std::string index)
{
    // The 5 is the length of "<crc>". The search resumes one byte past the tag just handled,
    // otherwise it would find the same tag without end.
    for (std::size_t at = index.find("<crc>"); at != std::string::npos; at = index.find("<crc>", at + 1))
        index.replace(at + 5, index.find("</crc>", at) - at - 5, "CRC");
    return index;
}

// One archive layout with the ratings to apply and the file name to store it under. The ratings
// are held by pointer, so they must outlive the test run, as the namespace-level maps do. The flag
// `beginning` has to reach both the run and the file rated alone, or the two outputs could not be
// compared.
struct TGgzCase {
    const char* name;
    TGgzShape shape;
    const std::map<std::string, std::string>* ratings;
    bool beginning;
    const char* fileName;
};

// gtest finds this through the type's namespace, so it has to stay beside TGgzCase. A failing case
// then shows its name instead of raw bytes.
void PrintTo(const TGgzCase& c, std::ostream* out)
{
    *out << c.name;
}

// Builds a shape from positional flags. Four bools stand in a row, so a swapped pair still
// compiles and quietly tests another layout; keep the order in step with the case names below.
TGgzShape Shaped(bool crlf, bool namespaced, bool indented, bool upper, TGgzSpan span, bool folders = false,
    bool index_first = false, const char* comment = "")
{
    TGgzShape shape;
    shape.crlf = crlf;
    shape.namespaced = namespaced;
    shape.indented = indented;
    shape.upperCrc = upper;
    shape.span = span;
    shape.directoryEntries = folders;
    shape.indexFirst = index_first;
    shape.comment = comment;
    return shape;
}

class RatedGgzTest : public testing::TestWithParam<TGgzCase> { };

// Twice, as a user who rates the same file again: each time every data file is the same GPX
// file rated alone, and the index is the one a writer would make of the new data files (spans,
// names) with each CRC in the old text's case and width, so nothing else of it moved.
TEST_P(RatedGgzTest, DataFilesAreTheirGpxRewriteAndTheIndexStaysTrue)
{
    const TGgzCase& c = GetParam();
    const TGgz ggz = MakeGgz(TwoFiles(), c.shape);
    // These three hold the state before the coming round. They start as the generated archive and
    // are replaced by the output at the end of each round, so the second round is measured against
    // the first one's result.
    std::vector<std::string> data = ggz.data;
    std::string index = ggz.index;
    std::string before = ggz.archive;
    TRun run(*c.ratings, c.beginning);
    const fs::path path = run.scratch.path() / c.fileName;
    WriteBytes(path, before);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("run " + std::to_string(round + 1));
        // Without this the second round would see the first round's message too, and the check for
        // exactly one message would fail.
        run.window.messenger.messages.clear();
        ASSERT_EQ(run.Rate(path), TAddRatingsOutcome::Rewritten);
        EXPECT_EQ(
            run.window.messenger.messages, (TMessages{{"GPX File updated with ratings", TMessageIcon::Information}}));
        const std::string after = ReadBytes(path);
        ExpectUnzipPasses(path);
        EXPECT_EQ(GgzProblem(after), "");

        TZipMemorySource old_source(before);
        TZipMemorySource new_source(after);
        TZipArchive old_archive;
        TZipArchive new_archive;
        ASSERT_EQ(old_archive.Open(old_source), TZipError::None);
        ASSERT_EQ(new_archive.Open(new_source), TZipError::None);
        EXPECT_EQ(new_archive.Comment(), c.shape.comment);
        const std::vector<TUnzippedMember> old_members = Unzipped(before);
        const std::vector<TUnzippedMember> new_members = Unzipped(after);
        // The loop below uses one index for both member lists and both archives, so the counts
        // must agree before it starts.
        ASSERT_EQ(new_members.size(), old_members.size());
        std::vector<std::string> new_data;
        std::string new_index;
        for (std::size_t i = 0; i < old_members.size(); ++i) {
            SCOPED_TRACE(old_members[i].name);
            ASSERT_EQ(new_members[i].name, old_members[i].name);
            EXPECT_EQ(new_archive.Members()[i].modifiedTime, old_archive.Members()[i].modifiedTime);
            EXPECT_EQ(new_archive.Members()[i].externalAttributes, old_archive.Members()[i].externalAttributes);
            // The prefix "data/" is five characters long. A folder entry named just "data/" fails
            // the size test and is compared unchanged in the last branch, while "data/1.gpx"
            // counts as a data file.
            if (old_members[i].name.rfind("data/", 0) == 0 && old_members[i].name.size() > 5) {
                // The input is this round's old member, so in the second round it is the data file
                // that the first round wrote, ratings included.
                const std::string alone = RatedAlone(old_members[i].bytes, *c.ratings, c.beginning);
                EXPECT_TRUE(SameBytes(new_members[i].bytes, alone));
                new_data.push_back(new_members[i].bytes);
            } else if (old_members[i].name == kGgzIndexName) {
                new_index = new_members[i].bytes;
            } else {
                EXPECT_EQ(new_members[i].bytes, old_members[i].bytes);
            }
        }
        // Two names are passed to GgzIndexOf below and two index entries are read, so any other
        // count would make those steps meaningless.
        ASSERT_EQ(new_data.size(), 2u);

        // The expected index is built from the new data files themselves: ListCaches finds each
        // cache in the rewritten bytes, and the file number is set here because each call sees
        // just one file.
        std::vector<TGgzListedCache> caches;
        for (std::size_t f = 0; f < new_data.size(); ++f) {
            for (TGgzListedCache cache : ListCaches(new_data[f], c.shape.span)) {
                cache.file = f;
                caches.push_back(cache);
            }
        }
        EXPECT_TRUE(SameBytes(
            WithCrcsMasked(new_index), WithCrcsMasked(GgzIndexOf({"1.gpx", "2.gpx"}, new_data, caches, c.shape))));
        const TGgzIndexReading old_reading = ReadGgzIndex(index);
        const TGgzIndexReading new_reading = ReadGgzIndex(new_index);
        ASSERT_EQ(new_reading.error, TGgzIndexError::None);
        for (std::size_t f = 0; f < 2; ++f) {
            // Cuts a half-open range out of an index. The places belong to the text they were read
            // from: new ones go with new_index, old ones with index, since positions shift when
            // the numbers in the index change length.
            const auto text = [](const std::string& bytes, TGgzTextPlace place) {
                return bytes.substr(place.begin, place.end - place.begin);
            };
            EXPECT_EQ(text(new_index, new_reading.index.files[f].crcText),
                CrcTextLike(Crc32Of(new_data[f]), text(index, old_reading.index.files[f].crcText)));
            // A data file without a rating is copied, so its CRC and spans stay.
            if (new_data[f] == data[f]) {
                EXPECT_EQ(new_reading.index.files[f].crc, old_reading.index.files[f].crc);
            }
        }
        // Hands this round's output on as the next round's starting point. All three must move
        // together, or the old index would be compared with data it does not describe.
        before = after;
        data = new_data;
        index = new_index;
    }
}

// The first two cases set the four layout flags all on and all off, and the rest mix them and add
// folder entries, an index placed first and an archive comment. The case name becomes the test
// name, so it must be unique and keep to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Shapes, RatedGgzTest,
    testing::Values(TGgzCase{"crlf_namespaced_indented_upper_element",
                        Shaped(true, true, true, true, TGgzSpan::Element), &kBothFiles, false, "caches.ggz"},
        TGgzCase{"lf_bare_one_line_lower_up_to_next", Shaped(false, false, false, false, TGgzSpan::UpToNextWaypoint),
            &kBothFiles, true, "caches.ggz"},
        TGgzCase{"lf_folders_index_first_comment",
            Shaped(false, true, true, true, TGgzSpan::Element, true, true, "GGZ written by the tests"), &kBothFiles,
            true, "caches.ggz"},
        TGgzCase{"crlf_one_line_lower_up_to_next_folders",
            Shaped(true, true, false, false, TGgzSpan::UpToNextWaypoint, true), &kSecondFileOnly, false, "caches.ggz"},
        TGgzCase{
            "named_as_a_zip", Shaped(false, true, true, true, TGgzSpan::Element), &kBothFiles, false, "1234567.zip"},
        TGgzCase{
            "named_as_nothing", Shaped(true, false, true, false, TGgzSpan::Element), &kSecondFileOnly, true, "caches"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GgzFileTest, IsRecognisedByItsIndexWhateverItIsCalled)
{
    const TScratchFolder scratch;
    const TGgz ggz = MakeGgz(TwoFiles());
    for (const char* name : {"caches.ggz", "caches.zip", "caches.gpx", "caches"}) {
        WriteBytes(scratch.path() / name, ggz.archive);
        EXPECT_EQ(RatedFileKind((scratch.path() / name).string()), "GGZ") << name;
    }
    // The same data without the index is a zip of GPX files.
    WriteBytes(scratch.path() / "plain.ggz", ZipOf({{"data/1.gpx", ggz.data[0]}}));
    // Even the .ggz ending does not make this one a GGZ.
    EXPECT_NE(RatedFileKind((scratch.path() / "plain.ggz").string()), "GGZ");
}

TEST(GgzFileTest, DataFilesGoIntoTheOneListInMemberOrder)
{
    // Opens the file and loads its names by hand instead of calling Rate, so the shared list can
    // be inspected before anything is rated.
    TRun run(kBothFiles);
    const fs::path path = run.scratch.path() / "caches.ggz";
    WriteBytes(path, MakeGgz(TwoFiles()).archive);
    TRecordingMessenger messenger;
    const std::unique_ptr<TRatedFile> ggz
        = OpenRatedFile(path.string(), {(run.scratch.path() / "tmp").string(), {}}, messenger);
    ASSERT_NE(ggz, nullptr);
    ASSERT_TRUE(ggz->LoadNames(run.waypoints, messenger, SleepThrough));
    std::vector<std::string> names;
    // Walking from the head meets the last waypoint loaded first, so each name is put at the front
    // of the vector to restore the loading order.
    for (const TWaypoint* node = run.waypoints.head(); node != nullptr; node = node->next)
        names.emplace(names.begin(), node->name);
    // The first file gives eight names, four caches each with a child waypoint, and the second
    // gives three. Index 8 is therefore the first name of the second file. The assertion also
    // keeps the indexing below in range.
    ASSERT_EQ(names.size(), 8u + 3u);
    EXPECT_EQ(names.front(), CacheCode(0));
    EXPECT_EQ(names[1], "PK" + CacheCode(0).substr(2));
    EXPECT_EQ(names[8], "GC1A2B");
    EXPECT_EQ(names.back(), "GCZZ9");
    EXPECT_TRUE(messenger.messages.empty());
}

TEST(GgzFileTest, NoRatingLeavesTheGgzAlone)
{
    // An empty ratings map means no cache in either data file gets a rating.
    TRun run({});
    const std::string before = MakeGgz(TwoFiles()).archive;
    const fs::path path = run.scratch.path() / "caches.ggz";
    WriteBytes(path, before);
    EXPECT_EQ(run.Rate(path), TAddRatingsOutcome::NoRatings);
    EXPECT_TRUE(SameBytes(ReadBytes(path), before));
}

// One edit to a sound index and the exact warning it must cause. The texts are owned strings
// because most are put together at run time from the generated archive's positions and codes.
struct TMismatch {
    const char* name;
    std::string from; // replaced in the index
    std::string to;
    std::string warning;
};

// Refused before any name goes out, with a warning that names the entry or the file, and the
// GGZ left byte for byte.
TEST(GgzFileTest, AnIndexThatDoesNotMatchItsDataIsRefusedAndLeftAsItWas)
{
    const TGgz ggz = MakeGgz(TwoFiles());
    // Entry 1 is the second cache of data/1.gpx, which is why the warnings for the edits to this
    // text name CacheCode(1).
    const std::string second_position = "<file_pos>" + std::to_string(ggz.caches[1].span) + "</file_pos>";
    // The entry without its position is refused where it closes.
    const std::size_t position_at = ggz.index.find(second_position);
    // Nineteen characters take in the whole element: 5 for "<crc>", 8 digits and 6 for "</crc>".
    const std::string first_crc = ggz.index.substr(ggz.index.find("<crc>"), 19);
    std::string wrong_crc = first_crc;
    // Index 5 is the first digit after the tag. A 0 becomes 1 and anything else becomes 0, so the
    // digit is sure to differ and the text keeps its width.
    wrong_crc[5] = wrong_crc[5] == '0' ? '1' : '0';
    // The byte in the last warning counts in the edited index, while position_at was found in the
    // unedited one. Removing the position text pulls the closing tag back by its length: a tag at
    // byte 900 with 25 characters removed is reported at 875.
    const TMismatch cases[] = {
        {"span_moved", second_position, "<file_pos>" + std::to_string(ggz.caches[1].span + 2) + "</file_pos>",
            "Unable to open GGZ file: its index entry " + CacheCode(1) + " does not point at that cache in data/1.gpx"},
        {"span_of_another_cache", second_position, "<file_pos>" + std::to_string(ggz.caches[2].span) + "</file_pos>",
            "Unable to open GGZ file: its index entry " + CacheCode(1) + " does not point at that cache in data/1.gpx"},
        {"code_of_another_cache", "<code>GC77Q</code>", "<code>GC77R</code>",
            "Unable to open GGZ file: its index entry GC77R does not point at that cache in data/2.gpx"},
        {"missing_member", "<name>2.gpx</name>", "<name>3.gpx</name>",
            "Unable to open GGZ file: its index names the file 3.gpx, which it does not hold"},
        {"stale_crc", first_crc, wrong_crc,
            "Unable to open GGZ file: its index states a CRC for data/1.gpx that is not the file's"},
        {"no_span", second_position, "",
            "Unable to open GGZ file: a cache of its index has no place in its file, in " + CacheCode(1) + ", at byte "
                + std::to_string(ggz.index.find("</gch>", position_at) - second_position.size())},
    };
    for (const TMismatch& mismatch : cases) {
        SCOPED_TRACE(mismatch.name);
        std::string index = ggz.index;
        // An edit whose text is not found would make the replace below throw, so it stops here
        // under the case's name.
        ASSERT_NE(index.find(mismatch.from), std::string::npos);
        index.replace(index.find(mismatch.from), mismatch.from.size(), mismatch.to);
        const std::string before = GgzWithIndex(ggz, index);
        // A new run for each case starts with no messages and no posts. It has ratings to give, so
        // the refusal cannot come from a lack of them.
        TRun run(kBothFiles);
        const fs::path path = run.scratch.path() / "caches.ggz";
        WriteBytes(path, before);
        EXPECT_EQ(run.Rate(path), TAddRatingsOutcome::NotStarted);
        EXPECT_EQ(run.window.messenger.messages, (TMessages{{mismatch.warning, TMessageIcon::Warning}}));
        EXPECT_EQ(run.http.posts, 0);
        EXPECT_TRUE(SameBytes(ReadBytes(path), before));
    }
}

} // namespace

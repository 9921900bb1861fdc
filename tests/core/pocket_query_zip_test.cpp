// A pocket query's zip through the whole Add Ratings run, over the real scanner, rewriter and
// zip unit, on the archives of tests/data/zip (Info-ZIP's zip and Python's zipfile made them):
// what a rated archive holds afterwards, and every archive that is refused untouched.

#include "core/add_ratings.h"
#include "core/http_cli.h"
#include "core/rated_file.h"
#include "core/waypoints.h"
#include "core/zip/zip_archive.h"
#include "core/zip/zip_stream.h"
#include "tests/core/zip/zip_test_support.h"
#include "tests/support/fake_http_cli.h"
#include "tests/support/file_contents.h"
#include "tests/support/held_files.h"
#include "tests/support/rated_run.h"
#include "tests/support/recording_messenger.h"
#include "tests/support/recording_window.h"
#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using TMessages = std::vector<TRecordingMessenger::TMessage>;

// Some of the caches of tests/data/zip/caches.gpx (GC1A00 to GC1A31) and of its waypoints
// (PK1A00 to PK1A11).
const std::map<std::string, std::string> kCacheRatings{
    {"GC1A01", "4.5"}, {"GC1A05", "2"}, {"GC1A17", "3.5"}, {"GC1A30", "1"}};
const std::map<std::string, std::string> kCacheAndWaypointRatings{
    {"GC1A02", "5"}, {"GC1A31", "2.5"}, {"PK1A03", "1.5"}, {"PK1A11", "4"}};

// One run of a file, with where a pocket query's zip is saved.
struct TRun : TRatedRun {
    explicit TRun(const std::map<std::string, std::string>& ratings, bool beginning = false)
        : TRatedRun(ratings, beginning)
    {
    }
    // Puts `bytes` where a pocket query's zip is saved, named as the site names it.
    fs::path PutZip(const std::string& bytes) const
    {
        const fs::path zip = scratch.path() / "1234567.zip";
        WriteBytes(zip, bytes);
        return zip;
    }
};

// What a run leaves in its temporary folder: at most the private folder, and nothing in it.
void ExpectNothingLeftIn(const fs::path& temporary)
{
    const fs::path privateFolder = PrivateFolderUnder(temporary);
    std::vector<std::string> left = FolderEntries(temporary);
    if (privateFolder != temporary && fs::exists(privateFolder)) {
        EXPECT_EQ(left, std::vector<std::string>{privateFolder.filename().string()});
        left = FolderEntries(privateFolder);
    }
    EXPECT_TRUE(left.empty()) << ::testing::PrintToString(left);
}

std::string Inflated(const TZipArchive& archive, std::size_t member)
{
    TStringSink sink;
    EXPECT_EQ(archive.Inflate(member, sink), TZipError::None);
    return sink.bytes;
}

struct TRatedCase {
    const char* archive;
    const std::map<std::string, std::string>* ratings;
    bool beginning;
    int waypoints;
    const char* rated;
    const char* pcent;
};

void PrintTo(const TRatedCase& c, std::ostream* out)
{
    *out << c.archive;
}

class RatedZipTest : public ::testing::TestWithParam<TRatedCase> { };

// The archive comes back with the same members in the same order, names, times, comments and
// extra fields; each member holding a rated waypoint inflates to what the same GPX file on its
// own is rewritten to; every other member lies byte for byte as it lay.
TEST_P(RatedZipTest, RatedMembersAreTheirGpxRewriteAndEverythingElseStays)
{
    const TRatedCase& c = GetParam();
    TRun run(*c.ratings, c.beginning);
    const fs::path zip = run.scratch.path() / "pocket query.zip";
    const std::string before = ZipFixture(c.archive);
    WriteBytes(zip, before);

    ASSERT_EQ(run.Rate(zip), TAddRatingsOutcome::Rewritten);

    EXPECT_EQ(run.window.messenger.messages, (TMessages{{"GPX File updated with ratings", TMessageIcon::Information}}));
    EXPECT_EQ(run.window.statuses,
        (std::vector<std::string>{"", "Sending data to site...", "Creating GPX File...", "Finished..."}));
    EXPECT_EQ(run.window.waypoints, std::to_string(c.waypoints));
    EXPECT_EQ(run.window.ratings, c.rated);
    EXPECT_EQ(run.window.pcent, c.pcent);
    EXPECT_EQ(run.http.posts, 1);

    const std::string after = ReadBytes(zip);
    TZipMemorySource oldSource(before);
    TZipMemorySource newSource(after);
    TZipArchive oldArchive;
    TZipArchive newArchive;
    ASSERT_EQ(oldArchive.Open(oldSource), TZipError::None);
    ASSERT_EQ(newArchive.Open(newSource), TZipError::None);
    EXPECT_EQ(newArchive.Comment(), oldArchive.Comment());
    ASSERT_EQ(newArchive.Members().size(), oldArchive.Members().size());
    int rewritten = 0;
    for (std::size_t i = 0; i < oldArchive.Members().size(); ++i) {
        const TZipMember& oldMember = oldArchive.Members()[i];
        const TZipMember& newMember = newArchive.Members()[i];
        SCOPED_TRACE(oldMember.name);
        EXPECT_EQ(newMember.name, oldMember.name);
        EXPECT_EQ(newMember.comment, oldMember.comment);
        EXPECT_EQ(newMember.modifiedTime, oldMember.modifiedTime);
        EXPECT_EQ(newMember.modifiedDate, oldMember.modifiedDate);
        EXPECT_EQ(newMember.externalAttributes, oldMember.externalAttributes);
        const std::string oldContent = Inflated(oldArchive, i);
        const bool isGpx = oldMember.name.size() > 4 && oldMember.name.substr(oldMember.name.size() - 4) == ".gpx";
        const std::string alone = isGpx ? RatedAlone(oldContent, *c.ratings, c.beginning) : oldContent;
        if (alone != oldContent) {
            ++rewritten;
            EXPECT_TRUE(SameBytes(Inflated(newArchive, i), alone));
        } else {
            EXPECT_TRUE(SameBytes(RawRecord(after, newMember), RawRecord(before, oldMember)));
            EXPECT_EQ(newMember.centralExtra, oldMember.centralExtra);
        }
    }
    EXPECT_GT(rewritten, 0);
    ExpectUnzipPasses(zip);
    // The members were inflated into the run's own folder, which went with the run; nothing
    // landed beside the zip, whatever the members' names.
    ExpectNothingLeftIn(run.Temporary());
    EXPECT_EQ(FolderEntries(run.scratch.path()), (std::vector<std::string>{"pocket query.zip", "tmp"}));
}

INSTANTIATE_TEST_SUITE_P(Archives, RatedZipTest,
    ::testing::Values(TRatedCase{"pocket_query.zip", &kCacheRatings, false, 44, "4", "9.09%"},
        TRatedCase{"pocket_query.zip", &kCacheAndWaypointRatings, true, 44, "4", "9.09%"},
        TRatedCase{"infozip_comment.zip", &kCacheRatings, false, 44, "4", "9.09%"},
        TRatedCase{"infozip_streamed.zip", &kCacheAndWaypointRatings, false, 44, "4", "9.09%"},
        TRatedCase{"python_streamed.zip", &kCacheRatings, true, 44, "4", "9.09%"},
        TRatedCase{"unsigned_descriptors.zip", &kCacheAndWaypointRatings, false, 44, "4", "9.09%"},
        TRatedCase{"infozip_zip64.zip", &kCacheAndWaypointRatings, false, 44, "4", "9.09%"},
        TRatedCase{"infozip_stored.zip", &kCacheRatings, false, 44, "4", "9.09%"},
        TRatedCase{"infozip_codepage_name.zip", &kCacheRatings, false, 32, "4", "12.50%"},
        TRatedCase{"python_comments.zip", &kCacheAndWaypointRatings, false, 44, "4", "9.09%"},
        TRatedCase{"python_dotdot_name.zip", &kCacheRatings, false, 64, "4", "6.25%"}),
    [](const auto& info) {
        std::string name = info.param.archive;
        name = name.substr(0, name.find('.'));
        return name + (info.param.ratings == &kCacheRatings ? "_caches" : "_caches_and_waypoints");
    });

// The names of every GPX member go into the one list in member order, so that the counters,
// the share and the batches are those of the whole zip.
TEST(PocketQueryZipTest, NamesOfAllMembersInMemberOrder)
{
    TRun run(kCacheRatings);
    const fs::path zip = run.PutZip(ZipFixture("pocket_query.zip"));
    TRecordingMessenger messenger;
    const std::unique_ptr<TRatedFile> pocketQuery = OpenRatedFile(zip.string(), {run.Temporary(), {}}, messenger);
    ASSERT_NE(pocketQuery, nullptr);

    ASSERT_TRUE(pocketQuery->LoadNames(run.waypoints, messenger, SleepThrough));

    std::vector<std::string> names;
    for (const TWaypoint* node = run.waypoints.head(); node != nullptr; node = node->next)
        names.emplace(names.begin(), node->name);
    ASSERT_EQ(names.size(), 44u);
    EXPECT_EQ(names.front(), "GC1A00");
    EXPECT_EQ(names[31], "GC1A31");
    EXPECT_EQ(names[32], "PK1A00");
    EXPECT_EQ(names.back(), "PK1A11");
    EXPECT_TRUE(messenger.messages.empty());
}

// A run without a rating leaves the zip byte for byte as it was.
TEST(PocketQueryZipTest, NoRatingLeavesTheZipAlone)
{
    TRun run({});
    const std::string before = ZipFixture("infozip_comment.zip");
    const fs::path zip = run.PutZip(before);

    EXPECT_EQ(run.Rate(zip), TAddRatingsOutcome::NoRatings);

    EXPECT_EQ(run.window.messenger.messages,
        (TMessages{{"No ratings found for the waypoints in the GPX file", TMessageIcon::Information}}));
    EXPECT_TRUE(SameBytes(ReadBytes(zip), before));
    ExpectNothingLeftIn(run.Temporary());
}

// Cancel while the names are out: the zip as it was, and the members' files gone with the run.
TEST(PocketQueryZipTest, CancelledRunLeavesTheZipAndNothingElse)
{
    TRun run(kCacheRatings);
    const std::string before = ZipFixture("python_comments.zip");
    const fs::path zip = run.PutZip(before);
    run.http.duringPost = [&run] { run.job.Cancel(); };

    EXPECT_EQ(run.Rate(zip), TAddRatingsOutcome::Cancelled);

    EXPECT_EQ(run.window.status, "Cancelled...");
    EXPECT_TRUE(SameBytes(ReadBytes(zip), before));
    ExpectNothingLeftIn(run.Temporary());
}

// Cancel and Ctrl-C are heard between the members while the zip is checked and scanned, before
// any name goes out, and while the new zip is written: the zip as it was, nothing left behind.
struct TCancelCase {
    const char* name;
    bool afterSending;
};

class ZipCancelTest : public ::testing::TestWithParam<TCancelCase> { };

TEST_P(ZipCancelTest, CancelBetweenMembersLeavesTheZip)
{
    TRun run(kCacheRatings);
    const std::string before = ZipFixture("pocket_query.zip");
    const fs::path zip = run.PutZip(before);
    run.window.duringWait = [&run] {
        EXPECT_TRUE(run.window.cancelEnabled);
        if ((run.http.posts > 0) == GetParam().afterSending)
            run.job.Cancel();
    };

    EXPECT_EQ(run.Rate(zip), TAddRatingsOutcome::Cancelled);

    EXPECT_EQ(run.window.status, "Cancelled...");
    EXPECT_EQ(run.window.messenger.messages, TMessages{});
    EXPECT_EQ(run.http.posts > 0, GetParam().afterSending);
    EXPECT_TRUE(SameBytes(ReadBytes(zip), before));
    ExpectNothingLeftIn(run.Temporary());
    // The next run clears the flag and rates the zip.
    run.window.duringWait = nullptr;
    EXPECT_EQ(run.Rate(zip), TAddRatingsOutcome::Rewritten);
    EXPECT_FALSE(SameBytes(ReadBytes(zip), before));
}

INSTANTIATE_TEST_SUITE_P(Moments, ZipCancelTest,
    ::testing::Values(TCancelCase{"WhileScanned", false}, TCancelCase{"WhileWritten", true}),
    [](const auto& info) { return std::string(info.param.name); });

// Another run writes its temporary copy for longer than anyone wants to wait: the zip's rewrite
// waits as a GPX file's does, with the window's events running, and Cancel ends the wait with
// the zip as it was and the other run's copy untouched.
TEST(PocketQueryZipTest, CancelEndsTheWaitForAnotherRunsCopy)
{
    TRun run(kCacheRatings);
    const std::string before = ZipFixture("pocket_query.zip");
    const fs::path zip = run.PutZip(before);
    THeldTemporaryCopy other(run.scratch.path() / "tmp");
    ASSERT_TRUE(other.IsHeld());
    run.window.duringWait = [&run] {
        EXPECT_TRUE(run.window.cancelEnabled);
        if (run.window.waits == 3)
            run.job.Cancel();
    };

    EXPECT_EQ(run.Rate(zip), TAddRatingsOutcome::Cancelled);

    EXPECT_EQ(run.window.waits, 3);
    EXPECT_EQ(run.window.status, "Cancelled...");
    EXPECT_EQ(run.window.messenger.messages, TMessages{});
    EXPECT_TRUE(SameBytes(ReadBytes(zip), before));
    other.Release();
    EXPECT_EQ(ReadBytes(other.path()), "the other run's copy");
    fs::remove(other.path());
    ExpectNothingLeftIn(run.Temporary());
}

// The failure is shown in a box that may stay open for long: by then the run has let go of the
// zip and removed the members' files and every copy, so no other run waits for the user.
TEST(PocketQueryZipTest, RewriteFailureIsShownOnceTheZipAndItsFilesAreLetGo)
{
    TRun run(kCacheRatings);
    const std::string before = ZipFixture("pocket_query.zip");
    const fs::path zip = run.PutZip(before);
    fs::permissions(zip, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    std::vector<std::string> left_at_message;
    bool zip_held_at_message = true;
    run.window.onMessage = [&](const std::string&) {
        left_at_message = FolderEntries(PrivateFolderUnder(run.scratch.path() / "tmp"));
        zip_held_at_message = IsHeldOpenHere(zip);
    };

    EXPECT_EQ(run.Rate(zip), TAddRatingsOutcome::RewriteFailed);

    fs::permissions(zip, fs::perms::owner_all);
    EXPECT_EQ(run.window.messenger.messages,
        (TMessages{
            {"Failed to replace zip file\n" + zip.string() + ": The file is read-only", TMessageIcon::Warning}}));
    EXPECT_EQ(left_at_message, std::vector<std::string>{});
    EXPECT_FALSE(zip_held_at_message);
    EXPECT_TRUE(SameBytes(ReadBytes(zip), before));
}

// Archives that cannot be rated: a warning that says why, the zip as it was, no name sent and
// nothing left behind.
struct TRefusedCase {
    const char* name;
    std::function<std::string()> archive;
    const char* message;
};

std::string Fixture(const char* name)
{
    return ZipFixture(name);
}

// Info-ZIP's stored archive with one byte of the first member's data changed.
std::string WithDataByteChanged()
{
    std::string bytes = ZipFixture("infozip_stored.zip");
    TZipMemorySource source(bytes);
    TZipArchive archive;
    if (archive.Open(source) != TZipError::None)
        return {};
    bytes[archive.Members()[0].dataOffset + 100] ^= 0x20;
    return bytes;
}

// A program in front of the archive, whose offsets count it in, as a self-extracting one has.
std::string WithProgramInFront()
{
    const std::string program = "MZ a self-extracting stub\n";
    std::string bytes = ZipFixture("pocket_query.zip");
    TZipMemorySource source(bytes);
    TZipArchive archive;
    if (archive.Open(source) != TZipError::None)
        return {};
    using namespace zip_format;
    for (std::size_t i = 0; i < archive.Members().size(); ++i) {
        const std::size_t at = CentralRecordAt(bytes, i) + 42;
        Set32(bytes, at, static_cast<std::uint32_t>(Get32(bytes, at) + program.size()));
    }
    const std::size_t end = bytes.rfind(std::string_view("PK\x05\x06", 4));
    Set32(bytes, end + 16, static_cast<std::uint32_t>(Get32(bytes, end + 16) + program.size()));
    return program + bytes;
}

// An archive of one member that is no GPX file.
std::string WithoutGpxMember()
{
    std::string bytes = ZipFixture("python_comments.zip");
    TZipMemorySource source(bytes);
    TZipArchive archive;
    if (archive.Open(source) != TZipError::None)
        return {};
    // The third member, "Mühle.txt", alone: its record, its central record and an end record.
    const TZipMember& member = archive.Members()[2];
    std::string out = RawRecord(bytes, member);
    using namespace zip_format;
    const std::size_t central = CentralRecordAt(bytes, 2);
    std::string record = bytes.substr(central,
        kCentralHeaderSize + Get16(bytes, central + 28) + Get16(bytes, central + 30) + Get16(bytes, central + 32));
    Set32(record, 42, 0);
    const std::size_t centralOffset = out.size();
    out += record;
    std::string end;
    Put32(end, kEndSignature);
    Put16(end, 0);
    Put16(end, 0);
    Put16(end, 1);
    Put16(end, 1);
    Put32(end, static_cast<std::uint32_t>(record.size()));
    Put32(end, static_cast<std::uint32_t>(centralOffset));
    Put16(end, 0);
    return out + end;
}

void PrintTo(const TRefusedCase& c, std::ostream* out)
{
    *out << c.name;
}

class RefusedZipTest : public ::testing::TestWithParam<TRefusedCase> { };

TEST_P(RefusedZipTest, WarnsSendsNothingAndLeavesTheZipAsItWas)
{
    TRun run(kCacheRatings);
    const std::string before = GetParam().archive();
    ASSERT_FALSE(before.empty());
    const fs::path zip = run.PutZip(before);

    EXPECT_EQ(run.Rate(zip), TAddRatingsOutcome::NotStarted);

    EXPECT_EQ(run.window.messenger.messages, (TMessages{{GetParam().message, TMessageIcon::Warning}}));
    EXPECT_EQ(run.http.posts, 0);
    EXPECT_EQ(run.window.status, "");
    EXPECT_TRUE(SameBytes(ReadBytes(zip), before));
    ExpectNothingLeftIn(run.Temporary());
    EXPECT_EQ(FolderEntries(run.scratch.path()), (std::vector<std::string>{"1234567.zip", "tmp"}));
}

INSTANTIATE_TEST_SUITE_P(Archives, RefusedZipTest,
    ::testing::Values(TRefusedCase{"Encrypted", [] { return Fixture("infozip_encrypted.zip"); },
                          "Unable to open zip file: member \"1234567.gpx\" is encrypted"},
        TRefusedCase{"SplitArchive", [] { return Fixture("infozip_split_last_part.zip"); },
            "Unable to open zip file: it is split over several files"},
        TRefusedCase{"OtherMethod", [] { return Fixture("python_bzip2.zip"); },
            "Unable to open zip file: member \"1234567.gpx\" is compressed by another method than deflate"},
        TRefusedCase{"BombWithALyingSize", [] { return Fixture("bomb_lying_size.zip"); },
            "Unable to open zip file: member \"bomb.gpx\" is not of the size its records state"},
        TRefusedCase{"OverlappingMembers", [] { return Fixture("overlap_shared_record.zip"); },
            "Unable to open zip file: member \"a.gpx\" overlaps another member"},
        TRefusedCase{"Truncated", [] { return Fixture("pocket_query.zip").substr(0, 700); },
            "Unable to open zip file: it is cut short"},
        TRefusedCase{"CrcMismatch", WithDataByteChanged,
            "Unable to open zip file: member \"1234567.gpx\" does not match its CRC"},
        TRefusedCase{
            "ProgramInFront", WithProgramInFront, "Unable to open zip file: it holds data outside its members"},
        TRefusedCase{"NoGpxMember", WithoutGpxMember, "No GPX file found in zip file"},
        TRefusedCase{"NotAZipAtAll", [] { return std::string("<?xml version=\"1.0\"?>\r\n<gpx>\r\n</gpx>\r\n"); },
            "Unable to open zip file: it is not a zip archive"}),
    [](const auto& info) { return std::string(info.param.name); });

// The inflated-size bound, for one member and for the GPX members together; the default is
// 4 GB, tested here with bounds that the pocket query's members (6,946 and 2,614 bytes) pass.
struct TBoundCase {
    const char* name;
    std::uint64_t bound;
    std::uint64_t total;
    const char* message;
};

void PrintTo(const TBoundCase& c, std::ostream* out)
{
    *out << c.name;
}

class InflatedBoundTest : public ::testing::TestWithParam<TBoundCase> { };

TEST_P(InflatedBoundTest, MemberPastTheBoundRefusesTheZip)
{
    TRun run(kCacheRatings);
    const fs::path zip = run.PutZip(ZipFixture("pocket_query.zip"));
    TZipLimits limits;
    limits.maxInflatedSize = GetParam().bound;
    limits.maxInflatedTotal = GetParam().total;
    TRecordingMessenger messenger;
    const std::unique_ptr<TRatedFile> pocketQuery = OpenRatedFile(zip.string(), {run.Temporary(), limits}, messenger);
    ASSERT_NE(pocketQuery, nullptr);
    run.waypoints.AddWaypoint("GCKEPT");

    EXPECT_FALSE(pocketQuery->LoadNames(run.waypoints, messenger, SleepThrough));

    EXPECT_EQ(messenger.messages, (TMessages{{GetParam().message, TMessageIcon::Warning}}));
    EXPECT_EQ(run.waypoints.GetCount(), 1) << "a refused zip leaves the list as it was";
}

INSTANTIATE_TEST_SUITE_P(Bounds, InflatedBoundTest,
    ::testing::Values(TBoundCase{"OneMember", 4096, 1 << 20,
                          "Unable to open zip file: member \"1234567.gpx\" inflates to "
                          "more than 4 KB"},
        TBoundCase{
            "Together", 1 << 20, 8192, "Unable to open zip file: its GPX files inflate to more than 8 KB together"}),
    [](const auto& info) { return std::string(info.param.name); });

// Each member is held in memory while it is scanned and rewritten: a gigabyte takes the largest
// real files; all members together may be four.
TEST(PocketQueryZipTest, DefaultBoundsAreAGigabytePerMemberAndFourTogether)
{
    EXPECT_EQ(TZipLimits{}.maxInflatedSize, std::uint64_t{1} << 30);
    EXPECT_EQ(TZipLimits{}.maxInflatedTotal, std::uint64_t{4} << 30);
}

// What is taken for a zip: its first bytes, whatever the name; or the name, whatever the bytes.
struct TRecognitionCase {
    const char* name;
    const char* file;
    std::string bytes;
    bool zip;
};

void PrintTo(const TRecognitionCase& c, std::ostream* out)
{
    *out << c.name;
}

class ZipRecognitionTest : public ::testing::TestWithParam<TRecognitionCase> { };

TEST_P(ZipRecognitionTest, ByFirstBytesOrName)
{
    TScratchFolder scratch;
    const fs::path path = scratch.path() / GetParam().file;
    WriteBytes(path, GetParam().bytes);
    EXPECT_EQ(RatedFileKind(path.string()), GetParam().zip ? "pocket query zip" : "GPX file");
}

INSTANTIATE_TEST_SUITE_P(Files, ZipRecognitionTest,
    ::testing::Values(TRecognitionCase{"GpxFile", "caches.gpx", "<?xml version=\"1.0\"?>\r\n<gpx>", false},
        TRecognitionCase{"ZipNamedGpx", "caches.gpx", std::string("PK\x03\x04rest", 8), true},
        TRecognitionCase{"EmptyArchive", "caches", std::string("PK\x05\x06", 4) + std::string(18, '\0'), true},
        TRecognitionCase{"SplitArchive", "caches.z01", std::string("PK\x07\x08PK\x03\x04", 8), true},
        TRecognitionCase{"NameInCapitals", "1234567.ZIP", "<?xml version=\"1.0\"?>", true},
        TRecognitionCase{"ShortFile", "caches.gpx", "PK", false},
        TRecognitionCase{"EmptyFile", "caches.gpx", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

#ifndef _WIN32
// A ".zip" that is no file says what it is on the line after the usual text.
TEST(PocketQueryZipTest, ZipThatIsAPipeOrAFolderSaysWhatItIs)
{
    TRun run(kCacheRatings);
    const fs::path pipe = run.scratch.path() / "pipe.zip";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const fs::path folder = run.scratch.path() / "folder.zip";
    fs::create_directory(folder);

    EXPECT_EQ(run.Rate(pipe), TAddRatingsOutcome::NotStarted);
    EXPECT_EQ(run.Rate(folder), TAddRatingsOutcome::NotStarted);

    EXPECT_EQ(run.window.messenger.messages,
        (TMessages{
            {"Unable to open GPX file\n" + pipe.string() + ": It is a pipe (FIFO), not a file", TMessageIcon::Warning},
            // A folder is read for the files it holds, and this one holds none.
            {"Unable to open GPX file\n" + folder.string() + ": The folder holds no GPX, zip or GGZ file",
                TMessageIcon::Warning}}));
    EXPECT_EQ(run.http.posts, 0);
}
#endif

} // namespace

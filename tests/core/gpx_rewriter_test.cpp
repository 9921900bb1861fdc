#include <algorithm>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include "core/posix_file.h"
#endif

#include "core/file_layer.h"
#include "core/gpx_rewriter.h"
#include "core/waypoints.h"
#include "tests/support/recording_messenger.h"
#include "tests/support/scratch_folder.h"

using namespace std::string_literals;
namespace fs = std::filesystem;

namespace {

using TMessages = std::vector<TRecordingMessenger::TMessage>;
using TRatings = std::map<std::string, std::string>;

TMessages Warning(const std::string& text)
{
    return {{text, TMessageIcon::Warning}};
}

// What the rewriter must give back for lines it leaves alone: text-mode reading, then every
// line feed written as carriage return and line feed.
std::string WithCrLf(const std::string& bytes)
{
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            continue;
        if (bytes[i] == '\n')
            out += '\r';
        out += bytes[i];
    }
    return out;
}

std::string Fixture(const std::string& name)
{
    return ReadBytes(std::string(TAVORINE_TEST_DATA) + "/" + name);
}

unsigned ModeOf(const std::string& path)
{
    return static_cast<unsigned>(fs::status(path).permissions()) & 07777;
}

std::vector<std::string> Entries(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Each test has its own temporary folder, so the fixed temporary name is its own too.
class GpxRewriterTest : public testing::Test {
protected:
    GpxRewriterTest() : scratch_(true) { fs::create_directory(gpx_folder()); }

    fs::path gpx_folder() const { return scratch_.path() / "gpx"; }
    std::string gpx_path() const { return (gpx_folder() / "caches.gpx").string(); }
#ifdef _WIN32
    // The user's temporary folder is private already: the copy goes straight into it.
    fs::path private_folder() const { return scratch_.path() / "tmp"; }
#else
    fs::path private_folder() const { return scratch_.path() / "tmp" / ("tavorine-" + std::to_string(::geteuid())); }
#endif
    std::string temporary_path() const { return (private_folder() / "tav1.TMP").string(); }

    // Scans the GPX file and rates the waypoints as the service would.
    void LoadAndRate(const TRatings& ratings)
    {
        TRecordingMessenger messenger;
        list_.LoadGpx(gpx_path(), messenger);
        ASSERT_TRUE(messenger.messages.empty());
        for (const auto& [code, rating] : ratings)
            list_.SetRating(code, rating);
    }

    bool Write(int placement)
    {
        messenger_.messages.clear();
        return list_.WriteRatings(gpx_path(), placement, temporary_folder_, messenger_);
    }

    std::string Rewrite(const std::string& bytes, const TRatings& ratings, int placement)
    {
        WriteBytes(gpx_path(), bytes);
        LoadAndRate(ratings);
        EXPECT_TRUE(Write(placement));
        EXPECT_TRUE(messenger_.messages.empty());
        return ReadBytes(gpx_path());
    }

    // Nothing may stay behind: neither beside the GPX file nor in the temporary folder.
    void ExpectNoLeftovers()
    {
        EXPECT_EQ(Entries(gpx_folder()), std::vector<std::string>{"caches.gpx"});
        EXPECT_FALSE(fs::exists(fs::symlink_status(temporary_path())));
    }

    TScratchFolder scratch_;
    // The system's temporary folder as the front end hands it in.
    std::string temporary_folder_ = (scratch_.path() / "tmp").string();
    TWaypoints list_;
    TRecordingMessenger messenger_;
};

const TRatings kPocketQueryRatings = {{"GC1A2B3", "4.5"}, {"GC2C3D4", "3/5"}, {"GC4F5A6", "2"}};

TEST_F(GpxRewriterTest, PocketQueryGetsRatingsInFront)
{
    EXPECT_EQ(Rewrite(Fixture("pocket_query.gpx"), kPocketQueryRatings, kPlacementBeginning),
              Fixture("pocket_query_rated_placement0.gpx"));
    ExpectNoLeftovers();
}

TEST_F(GpxRewriterTest, PocketQueryGetsRatingsBehind)
{
    EXPECT_EQ(Rewrite(Fixture("pocket_query.gpx"), kPocketQueryRatings, kPlacementEnd),
              Fixture("pocket_query_rated_placement1.gpx"));
    ExpectNoLeftovers();
}

TEST_F(GpxRewriterTest, OtherPlacementGivesTheInputBack)
{
    const std::string mixed = "<gpx>\n<wpt>\n<name>GC1</name>\r\n<desc>a\rb</desc>\n"s + std::string(30000, 'q')
        + "<desc>x</desc>\r\n<groundspeak:name>N\0ul</groundspeak:name>\r\n</wpt>\r\r\n\xff\xfe</gpx>"s;
    for (const std::string& input : {Fixture("pocket_query.gpx"), mixed}) {
        EXPECT_EQ(Rewrite(input, {{"GC1A2B3", "4.5"}, {"GC1", "2"}}, 2), WithCrLf(input));
        ExpectNoLeftovers();
    }
}

struct TEditCase {
    const char* title;
    std::string input; // line feeds only; the file comes back with CR LF
    TRatings ratings;
    std::string output;
};

void PrintTo(const TEditCase& c, std::ostream* out)
{
    *out << c.title;
}

class GpxRewriterEditTest : public GpxRewriterTest, public testing::WithParamInterface<TEditCase> {};

TEST_P(GpxRewriterEditTest, EditsTheRightLines)
{
    const TEditCase& c = GetParam();
    EXPECT_EQ(Rewrite(c.input, c.ratings, kPlacementBeginning), WithCrLf(c.output));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GpxRewriterEditTest,
    testing::Values(
        TEditCase{"HeaderStaysAsItIs",
                  "<gpx>\n<desc>Pocket query</desc>\n<groundspeak:name>Q</groundspeak:name>\n<wpt>\n<name>GC1</name>\n</wpt>\n",
                  {{"GC1", "R"}},
                  "<gpx>\n<desc>Pocket query</desc>\n<groundspeak:name>Q</groundspeak:name>\n<wpt>\n<name>GC1</name>\n</wpt>\n"},
        TEditCase{"EveryCacheNameLineIsEdited",
                  "<wpt>\n<name>GC1</name>\n<desc>Mill</desc>\n<groundspeak:name>Mill</groundspeak:name>\n"
                  "<groundspeak:name>Bug</groundspeak:name>\n</wpt>\n",
                  {{"GC1", "R"}},
                  "<wpt>\n<name>GC1</name>\n<desc>(R) Mill</desc>\n<groundspeak:name>(R) Mill</groundspeak:name>\n"
                  "<groundspeak:name>(R) Bug</groundspeak:name>\n</wpt>\n"},
        TEditCase{"UnratedWaypointStays", "<wpt>\n<name>GC1</name>\n<desc>Mill</desc>\n</wpt>\n", {{"GC9", "R"}},
                  "<wpt>\n<name>GC1</name>\n<desc>Mill</desc>\n</wpt>\n"},
        TEditCase{"DescriptionBeforeNameStays", "<wpt>\n<desc>Mill</desc>\n<name>GC1</name>\n</wpt>\n", {{"GC1", "R"}},
                  "<wpt>\n<desc>Mill</desc>\n<name>GC1</name>\n</wpt>\n"},
        TEditCase{"RatingEndsWithItsWaypoint",
                  "<wpt>\n<name>GC1</name>\n</wpt>\n<wpt>\n<desc>Next</desc>\n<name>GC2</name>\n</wpt>\n", {{"GC1", "R"}},
                  "<wpt>\n<name>GC1</name>\n</wpt>\n<wpt>\n<desc>Next</desc>\n<name>GC2</name>\n</wpt>\n"},
        TEditCase{"EmptyTextGetsRatingAndBlank", "<wpt>\n<name>GC1</name>\n<desc></desc>\n</wpt>\n", {{"GC1", "R"}},
                  "<wpt>\n<name>GC1</name>\n<desc>(R) </desc>\n</wpt>\n"},
        TEditCase{"DescriptionClosedOnALaterLineStays",
                  "<wpt>\n<name>GC1</name>\n<desc>Old\nMill</desc>\n<groundspeak:name>Mill</groundspeak:name>\n</wpt>\n<x/>\n",
                  {{"GC1", "R"}},
                  "<wpt>\n<name>GC1</name>\n<desc>Old\nMill</desc>\n<groundspeak:name>(R) Mill</groundspeak:name>\n</wpt>\n<x/>\n"},
        TEditCase{"UnfinishedDescriptionSkipsCacheNameOnItsLine",
                  "<wpt>\n<name>GC1</name>\n<groundspeak:name>Mill</groundspeak:name><desc>open\n</wpt>\n", {{"GC1", "R"}},
                  "<wpt>\n<name>GC1</name>\n<groundspeak:name>Mill</groundspeak:name><desc>open\n</wpt>\n"},
        TEditCase{"BothFieldsOnOneLine",
                  "<wpt>\n<name>GC1</name>\n<desc>D</desc><groundspeak:name>N</groundspeak:name>\n</wpt>\n",
                  {{"GC1", "R"}},
                  "<wpt>\n<name>GC1</name>\n<desc>(R) D</desc><groundspeak:name>(R) N</groundspeak:name>\n</wpt>\n"},
        TEditCase{"UnfinishedNameKeepsTheRating",
                  "<wpt>\n<name>GC1</name>\n<name>GC2\n<desc>D</desc>\n</wpt>\n", {{"GC1", "R"}},
                  "<wpt>\n<name>GC1</name>\n<name>GC2\n<desc>(R) D</desc>\n</wpt>\n"},
        TEditCase{"NameLongerThanTwentyNeverFound",
                  "<wpt>\n<name>ABCDEFGHIJKLMNOPQRSTUVWXY</name>\n<desc>D</desc>\n</wpt>\n", {{"ABCDEFGHIJKLMNOPQRST", "R"}},
                  "<wpt>\n<name>ABCDEFGHIJKLMNOPQRSTUVWXY</name>\n<desc>D</desc>\n</wpt>\n"},
        TEditCase{"ShorterNameTakesTheLaterLongerOnesRating",
                  "<wpt>\n<name>GC12</name>\n<desc>A</desc>\n</wpt>\n<wpt>\n<name>GC123</name>\n<desc>B</desc>\n</wpt>\n",
                  {{"GC123", "5"}},
                  "<wpt>\n<name>GC12</name>\n<desc>(5) A</desc>\n</wpt>\n<wpt>\n<name>GC123</name>\n<desc>(5) B</desc>\n</wpt>\n"},
        TEditCase{"EmptyNameTakesTheLastWaypointsRating",
                  "<wpt>\n<name></name>\n<desc>A</desc>\n</wpt>\n<wpt>\n<name>GC7</name>\n<desc>B</desc>\n</wpt>\n",
                  {{"GC7", "3"}},
                  "<wpt>\n<name></name>\n<desc>(3) A</desc>\n</wpt>\n<wpt>\n<name>GC7</name>\n<desc>(3) B</desc>\n</wpt>\n"},
        TEditCase{"RatingCannotBreakTheXml",
                  "<wpt>\n<name>GC1</name>\n<desc><![CDATA[Old Mill]]></desc>\n<groundspeak:name>Old Mill</groundspeak:name>\n</wpt>\n",
                  {{"GC1", "<&]]>"}},
                  "<wpt>\n<name>GC1</name>\n<desc><![CDATA[(<&]]]]><![CDATA[>) Old Mill]]></desc>\n"
                  "<groundspeak:name>(&lt;&amp;]]&gt;) Old Mill</groundspeak:name>\n</wpt>\n"},
        // Only what the file's encoding allows of a rating goes into it.
        TEditCase{"RatingKeepsAUtf8FileWellFormed",
                  "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<wpt>\n<name>GC1</name>\n<desc>Mill</desc>\n"
                  "<groundspeak:name><![CDATA[Mill]]></groundspeak:name>\n</wpt>\n",
                  {{"GC1", "4\x01\xff.\x1b\xc0\xaf" "5\xed\xa0\x80"}},
                  "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<wpt>\n<name>GC1</name>\n<desc>(4.5) Mill</desc>\n"
                  "<groundspeak:name><![CDATA[(4.5) Mill]]></groundspeak:name>\n</wpt>\n"},
        TEditCase{"CutStarLeftOutOfAUtf8File", "<wpt>\n<name>GC1</name>\n<desc>Mill</desc>\n</wpt>\n",
                  {{"GC1", "★★★★★★★"}}, "<wpt>\n<name>GC1</name>\n<desc>(★★★★★★) Mill</desc>\n</wpt>\n"},
        TEditCase{"Windows1252FileKeepsHighBytes",
                  "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<wpt>\n<name>GC1</name>\n<desc>Mill</desc>\n</wpt>\n",
                  {{"GC1", "\xe9\x01\xff★★★★★★★"}},
                  "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<wpt>\n<name>GC1</name>\n"
                  "<desc>(\xe9\xff★★★★★\xe2\x98) Mill</desc>\n</wpt>\n"},
        TEditCase{"DeclarationOverTwoLines",
                  "<?xml version='1.0'\n  encoding='ISO-8859-1'?>\n<wpt>\n<name>GC1</name>\n<desc>Mill</desc>\n</wpt>\n",
                  {{"GC1", "5\xe9\x1b"}},
                  "<?xml version='1.0'\n  encoding='ISO-8859-1'?>\n<wpt>\n<name>GC1</name>\n<desc>(5\xe9) Mill</desc>\n</wpt>\n"},
        TEditCase{"RatingOfNothingButControlsLeavesItsParentheses",
                  "<wpt>\n<name>GC1</name>\n<desc>Mill</desc>\n</wpt>\n", {{"GC1", "\x01\x02"}},
                  "<wpt>\n<name>GC1</name>\n<desc>() Mill</desc>\n</wpt>\n"},
        TEditCase{"EditedLongLineIsWrittenWhole",
                  "<wpt>\n<name>GC1</name>\n<desc>" + std::string(19980, 'd') + "</desc>\n</wpt>\n", {{"GC1", "12345678901234567890"}},
                  "<wpt>\n<name>GC1</name>\n<desc>(12345678901234567890) " + std::string(19980, 'd') + "</desc>\n</wpt>\n"}),
    [](const testing::TestParamInfo<TEditCase>& info) { return std::string(info.param.title); });

TEST_F(GpxRewriterTest, RewritingTwicePutsTheNewerRatingOutside)
{
    WriteBytes(gpx_path(), "<wpt>\r\n<name>GC1</name>\r\n<desc>Old Mill</desc>\r\n</wpt>\r\n");
    LoadAndRate({{"GC1", "R1"}});
    ASSERT_TRUE(Write(kPlacementBeginning));
    list_.SetRating("GC1", "R2");
    ASSERT_TRUE(Write(kPlacementBeginning));
    EXPECT_EQ(ReadBytes(gpx_path()), "<wpt>\r\n<name>GC1</name>\r\n<desc>(R2) (R1) Old Mill</desc>\r\n</wpt>\r\n");
}

class GpxRewriterFailureTest : public GpxRewriterTest {
protected:
    const std::string original_ = "<wpt>\r\n<name>GC1</name>\r\n<desc>Old Mill</desc>\r\n</wpt>\r\n";

    void SetUp() override
    {
        WriteBytes(gpx_path(), original_);
        LoadAndRate({{"GC1", "4"}});
    }

    // The private folder's name was taken: the rewrite works in a folder of another name.
    void ExpectRewrittenElsewhere()
    {
        EXPECT_TRUE(Write(kPlacementBeginning));
        EXPECT_TRUE(messenger_.messages.empty());
        EXPECT_EQ(ReadBytes(gpx_path()), "<wpt>\r\n<name>GC1</name>\r\n<desc>(4) Old Mill</desc>\r\n</wpt>\r\n");
    }

    void ExpectFailedWith(const std::string& message)
    {
        EXPECT_FALSE(Write(kPlacementBeginning));
        EXPECT_EQ(messenger_.messages, Warning(message));
        EXPECT_EQ(ReadBytes(gpx_path()), original_);
    }
};

TEST_F(GpxRewriterFailureTest, UnopenableGpxFile)
{
    fs::remove(gpx_path());
    EXPECT_FALSE(Write(kPlacementBeginning));
    EXPECT_EQ(messenger_.messages, Warning("Unable to open GPX file"));
    EXPECT_FALSE(list_.WriteRatings("", kPlacementBeginning, temporary_folder_, messenger_));
    EXPECT_FALSE(fs::exists(temporary_path()));
}

#ifndef _WIN32
// A TMPDIR that names no folder (an empty one included) leaves the system's temporary folder.
TEST_F(GpxRewriterFailureTest, MissingTemporaryFolderMeansTheSystemOne)
{
    ::setenv("TMPDIR", (scratch_.path() / "no-such-folder").c_str(), 1);
    temporary_folder_ = SystemTemporaryFolder();
    EXPECT_EQ(temporary_folder_, "/tmp");
    ExpectRewrittenElsewhere();
    EXPECT_FALSE(fs::exists(scratch_.path() / "no-such-folder"));
}
#else
// A TMP that names no folder leaves the user's own temporary folder, where Windows keeps it.
TEST_F(GpxRewriterFailureTest, MissingTemporaryFolderMeansTheUsersOwn)
{
    ::setenv(kTempFolderVariable, (scratch_.path() / "no-such-folder").string().c_str(), 1);
    temporary_folder_ = SystemTemporaryFolder();
    EXPECT_TRUE(fs::is_directory(PathFromUtf8(temporary_folder_))) << temporary_folder_;
    EXPECT_EQ(PathFromUtf8(temporary_folder_).filename(), "Temp");
    ExpectRewrittenElsewhere();
    EXPECT_FALSE(fs::exists(scratch_.path() / "no-such-folder"));
}
#endif

// A read error must not end the copy like the end of the file: that copy would be cut short.
TEST_F(GpxRewriterFailureTest, ReadErrorLeavesTheGpxPathAlone)
{
    fs::remove(gpx_path());
    fs::create_directory(gpx_path());
    EXPECT_FALSE(Write(kPlacementBeginning));
    EXPECT_EQ(messenger_.messages, Warning("Failed to read GPX file"));
    EXPECT_TRUE(fs::is_directory(gpx_path()));
    EXPECT_FALSE(fs::exists(temporary_path()));
}

// The disk fills up half-way through the copy: the GPX file must keep its old content.
TEST_F(GpxRewriterFailureTest, WriteFailingPartWayKeepsTheOldFile)
{
#ifdef _WIN32
    GTEST_SKIP() << "a limit on the size of files is a POSIX process's; Windows has none to fill the disk with";
#else
    std::string big;
    for (int i = 0; big.size() < 300000; ++i)
        big += "<wpt>\r\n<name>GC" + std::to_string(i) + "</name>\r\n<desc>Old Mill</desc>\r\n</wpt>\r\n";
    WriteBytes(gpx_path(), big);
    LoadAndRate({{"GC1", "4"}});

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Files may grow to 64 KiB in this process only, and going past fails the write.
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{64 * 1024, 64 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        TRecordingMessenger messenger;
        const bool replaced = list_.WriteRatings(gpx_path(), kPlacementBeginning, temporary_folder_, messenger);
        const bool warned = messenger.messages == Warning("Failed to write temporary file");
        ::_exit(!replaced && warned ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the rewrite did not fail with the write warning";
    EXPECT_EQ(ReadBytes(gpx_path()), big);
    ExpectNoLeftovers();
#endif
}

TEST_F(GpxRewriterFailureTest, ReadOnlyFileIsLeftAsItIs)
{
    // On Windows this sets the read-only attribute.
    fs::permissions(gpx_path(), fs::perms::owner_read | fs::perms::group_read);
    ExpectFailedWith("Failed to replace GPX file");
#ifdef _WIN32
    EXPECT_EQ(ModeOf(gpx_path()), 0444u);
    fs::permissions(gpx_path(), fs::perms::owner_all);
#else
    EXPECT_EQ(ModeOf(gpx_path()), 0440u);
#endif
    ExpectNoLeftovers();
}

// Someone planted a link at the fixed temporary name: the rewrite must not write through it.
TEST_F(GpxRewriterFailureTest, LinkAtTheTemporaryNameIsNotFollowed)
{
    const std::string victim = scratch_ / "victim.txt";
    WriteBytes(victim, "precious");
    fs::create_directories(private_folder());
    fs::permissions(private_folder(), fs::perms::owner_all);
    std::error_code error;
    fs::create_symlink(victim, temporary_path(), error);
    if (error)
        GTEST_SKIP() << "no links can be made here: " << error.message();
    ExpectFailedWith("Failed to create temporary file");
    EXPECT_EQ(ReadBytes(victim), "precious");
    EXPECT_EQ(Entries(gpx_folder()), std::vector<std::string>{"caches.gpx"});
}

// Another run of the same user is writing its copy under the same fixed name: this rewrite
// must neither empty nor take that copy, which would put one file's content into the other.
TEST_F(GpxRewriterFailureTest, TemporaryFileInUseByAnotherRunIsLeftAlone)
{
    fs::create_directories(private_folder());
    fs::permissions(private_folder(), fs::perms::owner_all);
#ifdef _WIN32
    // Another run holds its copy open for writing, and shares no writing.
    const HANDLE other_run = CreateFileW(fs::path(temporary_path()).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                        nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(other_run, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(other_run, "the other run's copy", 20, &written, nullptr));
    ExpectFailedWith("Failed to create temporary file");
    CloseHandle(other_run);
#else
    TPosixFile other_run = TPosixFile::OpenNoFollow(temporary_path());
    ASSERT_TRUE(other_run.IsOpen());
    ASSERT_TRUE(other_run.Write("the other run's copy", 20));
    ExpectFailedWith("Failed to create temporary file");
#endif
    EXPECT_EQ(ReadBytes(temporary_path()), "the other run's copy");
    EXPECT_EQ(Entries(gpx_folder()), std::vector<std::string>{"caches.gpx"});
}

TEST_F(GpxRewriterFailureTest, PrivateFolderThatIsALinkIsNotUsed)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows keeps the copy in the user's temporary folder, which is private already: there is no folder of Tavorine's";
#else
    const fs::path elsewhere = scratch_.path() / "elsewhere";
    fs::create_directory(elsewhere);
    fs::create_directory_symlink(elsewhere, private_folder());
    ExpectRewrittenElsewhere();
    EXPECT_TRUE(fs::is_symlink(private_folder()));
    EXPECT_TRUE(fs::is_empty(elsewhere));
#endif
}

TEST_F(GpxRewriterFailureTest, PrivateFolderThatIsAFileIsNotUsed)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows keeps the copy in the user's temporary folder, which is private already: there is no folder of Tavorine's";
#else
    WriteBytes(private_folder().string(), "not a folder");
    ExpectRewrittenElsewhere();
    EXPECT_EQ(ReadBytes(private_folder().string()), "not a folder");
#endif
}

TEST_F(GpxRewriterFailureTest, PrivateFolderOfAnotherUserIsNotUsed)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows keeps the copy in the user's temporary folder, which is private already: there is no folder of Tavorine's";
#else
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can hand a folder to another user";
    fs::create_directory(private_folder());
    ASSERT_EQ(::chown(private_folder().c_str(), 4242, 4242), 0);
    ExpectRewrittenElsewhere();
    EXPECT_TRUE(fs::is_empty(private_folder()));
    struct stat info {};
    ASSERT_EQ(::stat(private_folder().c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 4242u);
#endif
}

TEST_F(GpxRewriterTest, PrivateFolderIsCreatedForThisUserOnly)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows keeps the copy in the user's temporary folder, which is private already: there is no folder of Tavorine's";
#else
    WriteBytes(gpx_path(), "<wpt>\n<name>GC1</name>\n</wpt>\n");
    LoadAndRate({{"GC1", "1"}});
    ASSERT_TRUE(Write(kPlacementBeginning));
    EXPECT_EQ(ModeOf(private_folder().string()), 0700u);

    fs::permissions(private_folder(), fs::perms::all);
    ASSERT_TRUE(Write(kPlacementBeginning));
    EXPECT_EQ(ModeOf(private_folder().string()), 0700u);
#endif
}

TEST_F(GpxRewriterTest, FileLeftFromAnEarlierRunIsOverwritten)
{
    WriteBytes(gpx_path(), "<wpt>\n<name>GC1</name>\n<desc>D</desc>\n</wpt>\n");
    LoadAndRate({{"GC1", "1"}});
    fs::create_directories(private_folder());
    fs::permissions(private_folder(), fs::perms::owner_all);
    WriteBytes(temporary_path(), std::string(100000, 'z'));
    ASSERT_TRUE(Write(kPlacementBeginning));
    EXPECT_EQ(ReadBytes(gpx_path()), "<wpt>\r\n<name>GC1</name>\r\n<desc>(1) D</desc>\r\n</wpt>\r\n");
    ExpectNoLeftovers();
}

TEST_F(GpxRewriterTest, PermissionBitsAreKept)
{
#ifdef _WIN32
    GTEST_SKIP() << "permission bits are POSIX's; the attributes that Windows keeps are tested in tests/windows";
#else
    WriteBytes(gpx_path(), "<wpt>\n<name>GC1</name>\n<desc>D</desc>\n</wpt>\n");
    LoadAndRate({{"GC1", "1"}});
    for (const unsigned mode : {0640u, 0604u, 0755u}) {
        fs::permissions(gpx_path(), static_cast<fs::perms>(mode));
        ASSERT_TRUE(Write(kPlacementBeginning));
        EXPECT_EQ(ModeOf(gpx_path()), mode);
    }
#endif
}

// Through a link the file it points to gets the ratings, and the link stays a link.
TEST_F(GpxRewriterTest, LinkedGpxFileIsRewrittenInPlace)
{
    const std::string target = scratch_ / "real.gpx";
    WriteBytes(target, "<wpt>\n<name>GC1</name>\n<desc>D</desc>\n</wpt>\n");
    std::error_code error;
    fs::create_symlink(target, gpx_path(), error);
    if (error)
        GTEST_SKIP() << "no links can be made here: " << error.message();
    LoadAndRate({{"GC1", "1"}});
    ASSERT_TRUE(Write(kPlacementBeginning));
    EXPECT_TRUE(fs::is_symlink(gpx_path()));
    EXPECT_EQ(ReadBytes(target), "<wpt>\r\n<name>GC1</name>\r\n<desc>(1) D</desc>\r\n</wpt>\r\n");
}

// With the temporary folder on another file system no rename reaches the GPX file; the copy
// goes through a fresh file beside it, which must not stay behind.
TEST_F(GpxRewriterTest, TemporaryFolderOnAnotherFileSystem)
{
#ifdef _WIN32
    GTEST_SKIP() << "a folder on another file system is a drive of its own on Windows, tested in tests/windows";
#else
    std::error_code error;
    if (!fs::is_directory("/dev/shm", error))
        GTEST_SKIP() << "no /dev/shm";
    struct stat shm {}, here {};
    if (::stat("/dev/shm", &shm) != 0 || ::stat(gpx_folder().c_str(), &here) != 0 || shm.st_dev == here.st_dev)
        GTEST_SKIP() << "/dev/shm is on the same file system";
    std::string other = "/dev/shm/tavorine-test-XXXXXX";
    ASSERT_NE(::mkdtemp(other.data()), nullptr);
    temporary_folder_ = other;

    WriteBytes(gpx_path(), "<wpt>\n<name>GC1</name>\n<desc>D</desc>\n</wpt>\n");
    fs::permissions(gpx_path(), static_cast<fs::perms>(0640));
    LoadAndRate({{"GC1", "1"}});
    const bool replaced = Write(kPlacementBeginning);
    const bool temporary_gone = fs::is_empty(fs::path(other) / ("tavorine-" + std::to_string(::geteuid())), error);
    fs::remove_all(other, error);

    EXPECT_TRUE(replaced);
    EXPECT_TRUE(messenger_.messages.empty());
    EXPECT_TRUE(temporary_gone);
    EXPECT_EQ(ReadBytes(gpx_path()), "<wpt>\r\n<name>GC1</name>\r\n<desc>(1) D</desc>\r\n</wpt>\r\n");
    EXPECT_EQ(ModeOf(gpx_path()), 0640u);
    EXPECT_EQ(Entries(gpx_folder()), std::vector<std::string>{"caches.gpx"});
#endif
}

} // namespace

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>

#include "core/platform/posix/posix_file.h"
#endif

#include "core/byte_source.h"
#include "core/gpx_layout.h"
#include "core/gpx_scanner.h"
#include "core/platform/file_layer.h"
#include "core/gpx_rewriter.h"
#ifdef _WIN32
#include "core/platform/win32/win32_file.h"
#endif
#include "core/waypoints.h"
#include "tests/support/failing_output_file.h"
#include "tests/support/file_contents.h"
#include "tests/support/gpx_builder.h"
#include "tests/support/recording_messenger.h"
#include "tests/support/reference_rewrite.h"
#include "tests/support/scratch_folder.h"

namespace fs = std::filesystem;

namespace {

using TMessages = std::vector<TRecordingMessenger::TMessage>;
using TRatings = std::map<std::string, std::string>;

TMessages Warning(const std::string& text)
{
    return {{text, TMessageIcon::Warning}};
}

// A warning about a file: its usual text, then the file and why on a second line.
TMessages FileWarning(const std::string& text, const std::string& path, const std::string& reason)
{
    return Warning(text + "\n" + path + ": " + reason);
}

// The system's words for an error: errno's on POSIX, GetLastError's on Windows.
#ifdef _WIN32
// The cases that name a reason by its errno run on POSIX only.
[[maybe_unused]] std::string SystemReason(int, DWORD windowsError)
{
    return ReasonOf(windowsError);
}
std::string MissingFileReason()
{
    return ReasonOf(ERROR_FILE_NOT_FOUND);
}
#else
std::string SystemReason(int posixError, unsigned long)
{
    return std::generic_category().message(posixError);
}
std::string MissingFileReason()
{
    return std::generic_category().message(ENOENT);
}
#endif

// Each test has its own temporary folder, so the fixed temporary name is its own too.
class GpxRewriterTest : public testing::Test {
protected:
    GpxRewriterTest()
    {
        fs::create_directory(gpx_folder());
        fs::create_directory(temporaryFolder_);
    }

    fs::path gpx_folder() const { return scratch_.path() / "gpx"; }
    std::string gpx_path() const { return (gpx_folder() / "caches.gpx").string(); }
    fs::path private_folder() const { return PrivateFolderUnder(scratch_.path() / "tmp"); }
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

    bool Write(TPlacement placement)
    {
        messenger_.messages.clear();
        return list_.WriteRatings(gpx_path(), placement, temporaryFolder_, messenger_);
    }

    // Nothing may stay behind: neither beside the GPX file nor in the temporary folder.
    void ExpectNoLeftovers()
    {
        EXPECT_EQ(FolderEntries(gpx_folder()), std::vector<std::string>{"caches.gpx"});
        EXPECT_FALSE(fs::exists(fs::symlink_status(temporary_path())));
    }

    TScratchFolder scratch_;
    // The system's temporary folder as the front end hands it in.
    std::string temporaryFolder_ = (scratch_.path() / "tmp").string();
    TWaypoints list_;
    TRecordingMessenger messenger_;
};

TEST_F(GpxRewriterTest, RewritingTwicePutsTheNewerRatingOutside)
{
    WriteBytes(gpx_path(), "<wpt>\r\n<name>GC1</name>\r\n<desc>Old Mill</desc>\r\n</wpt>\r\n");
    LoadAndRate({{"GC1", "R1"}});
    ASSERT_TRUE(Write(TPlacement::beginning));
    list_.SetRating("GC1", "R2");
    ASSERT_TRUE(Write(TPlacement::beginning));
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
        EXPECT_TRUE(Write(TPlacement::beginning));
        EXPECT_TRUE(messenger_.messages.empty());
        EXPECT_EQ(ReadBytes(gpx_path()), "<wpt>\r\n<name>GC1</name>\r\n<desc>(4) Old Mill</desc>\r\n</wpt>\r\n");
    }

    void ExpectFailedWith(const std::string& message, const std::string& path, const std::string& reason)
    {
        EXPECT_FALSE(Write(TPlacement::beginning));
        EXPECT_EQ(messenger_.messages, FileWarning(message, path, reason));
        EXPECT_EQ(ReadBytes(gpx_path()), original_);
    }
};

TEST_F(GpxRewriterFailureTest, UnopenableGpxFile)
{
    fs::remove(gpx_path());
    EXPECT_FALSE(Write(TPlacement::beginning));
    EXPECT_EQ(messenger_.messages, FileWarning("Unable to open GPX file", gpx_path(), MissingFileReason()));
    // An empty path names no file: the usual text alone.
    messenger_.messages.clear();
    EXPECT_FALSE(list_.WriteRatings("", TPlacement::beginning, temporaryFolder_, messenger_));
    EXPECT_EQ(messenger_.messages, Warning("Unable to open GPX file"));
    EXPECT_FALSE(fs::exists(temporary_path()));
}

#ifndef _WIN32
// A TMPDIR that names no folder (an empty one included) leaves the system's temporary folder.
TEST_F(GpxRewriterFailureTest, MissingTemporaryFolderMeansTheSystemOne)
{
    const char* tmpdir = std::getenv("TMPDIR");
    const std::optional<std::string> before = tmpdir ? std::optional<std::string>(tmpdir) : std::nullopt;
    ::setenv("TMPDIR", (scratch_.path() / "no-such-folder").c_str(), 1);
    temporaryFolder_ = SystemTemporaryFolder();
    if (before)
        ::setenv("TMPDIR", before->c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    EXPECT_EQ(temporaryFolder_, "/tmp");
    ExpectRewrittenElsewhere();
    EXPECT_FALSE(fs::exists(scratch_.path() / "no-such-folder"));
}
#else
// A TMP that names no folder leaves the user's own temporary folder, where Windows keeps it.
TEST_F(GpxRewriterFailureTest, MissingTemporaryFolderMeansTheUsersOwn)
{
    const char* tmp = std::getenv("TMP");
    const std::string before = tmp ? tmp : "";
    _putenv_s("TMP", (scratch_.path() / "no-such-folder").string().c_str());
    temporaryFolder_ = SystemTemporaryFolder();
    // An empty value removes the variable again.
    _putenv_s("TMP", before.c_str());
    EXPECT_TRUE(fs::is_directory(PathFromUtf8(temporaryFolder_))) << temporaryFolder_;
    EXPECT_EQ(PathFromUtf8(temporaryFolder_).filename(), "Temp");
    ExpectRewrittenElsewhere();
    EXPECT_FALSE(fs::exists(scratch_.path() / "no-such-folder"));
}
#endif

// A read error must not end the copy like the end of the file: that copy would be cut short.
TEST_F(GpxRewriterFailureTest, ReadErrorLeavesTheGpxPathAlone)
{
    fs::remove(gpx_path());
    fs::create_directory(gpx_path());
    EXPECT_FALSE(Write(TPlacement::beginning));
#ifdef _WIN32
    // The C library's read of a folder tells no reason of its own that Wine and Windows share.
    ASSERT_EQ(messenger_.messages.size(), 1u);
    EXPECT_EQ(messenger_.messages[0].first.rfind("Failed to read GPX file\n" + gpx_path() + ": ", 0), 0u);
#else
    EXPECT_EQ(messenger_.messages, FileWarning("Failed to read GPX file", gpx_path(), SystemReason(EISDIR, 0)));
#endif
    EXPECT_TRUE(fs::is_directory(gpx_path()));
    EXPECT_FALSE(fs::exists(temporary_path()));
}

// The disk fills up part of the way through the copy: the rewrite stops with the write failure,
// and what reached the disk is only the start of the copy, which the replace then drops. A sink
// that takes so many bytes and then fails stands for the disk, whatever the platform.
TEST_F(GpxRewriterFailureTest, WriteFailingPartWayStopsTheRewrite)
{
    const std::string big = PocketQuery(150);
    TWaypoints list;
    TGpxLayout layout;
    ASSERT_TRUE(ScanGpxBytes(big, TFileIdentity{1, 1, static_cast<long long>(big.size())}, list, layout));
    list.SetRating(CacheCode(1), "4");
    TMemoryBytes bytes(big);
    TFailingOutputFile whole(std::string::npos);
    ASSERT_EQ(RewriteGpxStream({bytes, layout}, list, TPlacement::beginning, whole), TGpxRewriteResult::Written);
    for (const std::size_t capacity :
        {std::size_t{0}, std::size_t{1}, std::size_t{64} << 10, whole.Taken().size() - 1}) {
        TFailingOutputFile full(capacity);
        EXPECT_EQ(RewriteGpxStream({bytes, layout}, list, TPlacement::beginning, full), TGpxRewriteResult::WriteFailed)
            << capacity;
        EXPECT_EQ(full.Taken(), whole.Taken().substr(0, capacity)) << capacity;
    }
}

TEST_F(GpxRewriterFailureTest, ReadOnlyFileIsLeftAsItIs)
{
    // On Windows this sets the read-only attribute.
    fs::permissions(gpx_path(), fs::perms::owner_read | fs::perms::group_read);
    ExpectFailedWith("Failed to replace GPX file", gpx_path(), "The file is read-only");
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
#ifdef _WIN32
    if (error)
        GTEST_SKIP() << "no links can be made here: " << error.message();
#endif
    ASSERT_FALSE(error) << error.message();
    // POSIX refuses to open the link (O_NOFOLLOW); Windows opens it as itself, and it is no file.
#ifdef _WIN32
    const std::string reason = "Not a plain file";
#else
    const std::string reason = SystemReason(ELOOP, 0);
#endif
    ExpectFailedWith("Failed to create temporary file", temporary_path(), reason);
    EXPECT_EQ(ReadBytes(victim), "precious");
    EXPECT_EQ(FolderEntries(gpx_folder()), std::vector<std::string>{"caches.gpx"});
}

// Another run of the same user is writing its copy under the same fixed name: this rewrite
// must neither empty nor take that copy, which would put one file's content into the other.
TEST_F(GpxRewriterFailureTest, TemporaryFileInUseByAnotherRunIsLeftAlone)
{
    fs::create_directories(private_folder());
    fs::permissions(private_folder(), fs::perms::owner_all);
#ifdef _WIN32
    // Another run holds its copy open for writing, and shares no writing.
    const HANDLE other_run = CreateFileW(fs::path(temporary_path()).c_str(), GENERIC_WRITE,
        FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(other_run, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(other_run, "the other run's copy", 20, &written, nullptr));
    ExpectFailedWith("Failed to create temporary file", temporary_path(), "In use by another run of Tavorine");
    CloseHandle(other_run);
#else
    TPosixFile other_run = TPosixFile::OpenNoFollow(temporary_path());
    ASSERT_TRUE(other_run.IsOpen());
    ASSERT_TRUE(other_run.Write("the other run's copy", 20));
    ExpectFailedWith("Failed to create temporary file", temporary_path(), "In use by another run of Tavorine");
#endif
    EXPECT_EQ(ReadBytes(temporary_path()), "the other run's copy");
    EXPECT_EQ(FolderEntries(gpx_folder()), std::vector<std::string>{"caches.gpx"});
}

TEST_F(GpxRewriterFailureTest, PrivateFolderThatIsALinkIsNotUsed)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows keeps the copy in the user's temporary folder, which is private already: there is no "
                    "folder of Tavorine's";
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
    GTEST_SKIP() << "Windows keeps the copy in the user's temporary folder, which is private already: there is no "
                    "folder of Tavorine's";
#else
    WriteBytes(private_folder().string(), "not a folder");
    ExpectRewrittenElsewhere();
    EXPECT_EQ(ReadBytes(private_folder().string()), "not a folder");
#endif
}

TEST_F(GpxRewriterFailureTest, PrivateFolderOfAnotherUserIsNotUsed)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows keeps the copy in the user's temporary folder, which is private already: there is no "
                    "folder of Tavorine's";
#else
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can hand a folder to another user";
    fs::create_directory(private_folder());
    ASSERT_EQ(::chown(private_folder().c_str(), 4242, 4242), 0);
    ExpectRewrittenElsewhere();
    EXPECT_TRUE(fs::is_empty(private_folder()));
    struct stat info { };
    ASSERT_EQ(::stat(private_folder().c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 4242u);
#endif
}

TEST_F(GpxRewriterTest, PrivateFolderIsCreatedForThisUserOnly)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows keeps the copy in the user's temporary folder, which is private already: there is no "
                    "folder of Tavorine's";
#else
    WriteBytes(gpx_path(), "<wpt>\n<name>GC1</name>\n</wpt>\n");
    LoadAndRate({{"GC1", "1"}});
    ASSERT_TRUE(Write(TPlacement::beginning));
    EXPECT_EQ(ModeOf(private_folder().string()), 0700u);

    fs::permissions(private_folder(), fs::perms::all);
    ASSERT_TRUE(Write(TPlacement::beginning));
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
    ASSERT_TRUE(Write(TPlacement::beginning));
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
        ASSERT_TRUE(Write(TPlacement::beginning));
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
#ifdef _WIN32
    if (error)
        GTEST_SKIP() << "no links can be made here: " << error.message();
#endif
    ASSERT_FALSE(error) << error.message();
    LoadAndRate({{"GC1", "1"}});
    ASSERT_TRUE(Write(TPlacement::beginning));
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
    struct stat shm {
    }, here{};
    if (::stat("/dev/shm", &shm) != 0 || ::stat(gpx_folder().c_str(), &here) != 0 || shm.st_dev == here.st_dev)
        GTEST_SKIP() << "/dev/shm is on the same file system";
    std::string other = "/dev/shm/tavorine-test-XXXXXX";
    ASSERT_NE(::mkdtemp(other.data()), nullptr);
    temporaryFolder_ = other;

    WriteBytes(gpx_path(), "<wpt>\n<name>GC1</name>\n<desc>D</desc>\n</wpt>\n");
    fs::permissions(gpx_path(), static_cast<fs::perms>(0640));
    LoadAndRate({{"GC1", "1"}});
    const bool replaced = Write(TPlacement::beginning);
    const bool temporary_gone = fs::is_empty(fs::path(other) / ("tavorine-" + std::to_string(::geteuid())), error);
    fs::remove_all(other, error);

    EXPECT_TRUE(replaced);
    EXPECT_TRUE(messenger_.messages.empty());
    EXPECT_TRUE(temporary_gone);
    EXPECT_EQ(ReadBytes(gpx_path()), "<wpt>\r\n<name>GC1</name>\r\n<desc>(1) D</desc>\r\n</wpt>\r\n");
    EXPECT_EQ(ModeOf(gpx_path()), 0640u);
    EXPECT_EQ(FolderEntries(gpx_folder()), std::vector<std::string>{"caches.gpx"});
#endif
}

// Files whose lines end in every way, whose lines are cut into pieces, whose texts are CDATA
// sections, in every encoding, and whose runs between edits are long and short: the rewrite
// that copies those runs whole gives the bytes of the old line-by-line rewrite, with the
// scan's layout and without it, at both placements.
struct TEquivalenceCase {
    const char* name;
    std::string gpx;
    TRatings ratings;
};

std::string Replaced(std::string_view text, std::string_view from, std::string_view to)
{
    std::string out;
    for (std::size_t at = 0;;) {
        const std::size_t found = text.find(from, at);
        out.append(text.substr(at, found - at));
        if (found == std::string_view::npos)
            return out;
        out.append(to);
        at = found + from.size();
    }
}

std::vector<TEquivalenceCase> EquivalenceCases()
{
    using namespace std::string_literals;
    const std::string crlf = PocketQuery(60);
    TRatings some;
    for (int i = 0; i < 60; i += 3)
        some[CacheCode(i)] = std::to_string(i % 5) + ".5";
    // Only the last cache: everything before it is one run, far longer than a block.
    const TRatings last{{CacheCode(59), "4"}};
    const std::string long_line = "<wpt>\n<name>GC1</name>\n<desc>" + std::string(19990, 'a') + "<desc>x</desc>"
        + std::string(25000, 'b') + "<groundspeak:name>N</groundspeak:name>\n</wpt>\n";
    const std::string cdata = "<wpt>\r\n<name>GC1</name>\r\n"
                              "<desc><![CDATA[<groundspeak:name>inner</groundspeak:name>]]></desc>"
                              "<groundspeak:name>Outer</groundspeak:name>\r\n"
                              "<groundspeak:name><![CDATA[Mill]]></groundspeak:name>\r\n</wpt>\r\n";
    const std::string declared = "<?xml version=\"1.0\"\n<wpt>\n<name>GC1</name>\n<desc>before</desc>\n</wpt>\n"
                                 " encoding=\"US-ASCII\"?>\n<wpt>\n<name>GC2</name>\n<desc>after</desc>\n</wpt>\n";
    return {
        {"crlf pocket query", crlf, some},
        {"lf pocket query", Replaced(crlf, "\r\n", "\n"), some},
        {"lone cr pocket query", Replaced(crlf, "\r\n", "\r"), some},
        {"mixed line ends", Replaced(crlf.substr(0, crlf.size() / 2), "\r\n", "\n") + crlf.substr(crlf.size() / 2),
            some},
        {"one long crlf run", crlf, last},
        {"one long lf run", Replaced(crlf, "\r\n", "\n"), last},
        {"nothing rated", crlf, {}},
        {"lines cut into pieces", long_line, {{"GC1", "3"}}},
        {"pieces cut inside a carriage return and line feed",
            "<wpt>\r\n<name>GC1</name>\r\n<desc>" + std::string(19993, 'c') + "\r\n<desc>d</desc>\r\n</wpt>\r\n",
            {{"GC1", "2"}}},
        {"cdata that holds the cache name's tag", cdata, {{"GC1", "<groundspeak:name>]]>R"}}},
        {"windows-1252",
            "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n"s
                + "<wpt>\n<name>GC1</name>\n<desc>M\xfchle</desc>\n</wpt>\n",
            {{"GC1", "\xe9\xe9"}}},
        {"utf-8 star cut at twenty bytes", "<wpt>\n<name>GC1</name>\n<desc>D</desc>\n</wpt>\n",
            {{"GC1", "\xe2\x98\x85\xe2\x98\x85\xe2\x98\x85\xe2\x98\x85\xe2\x98\x85\xe2\x98\x85\xe2\x98\x85"}}},
        {"declaration known only after a waypoint", declared, {{"GC1", "\xe2\x98\x85"}, {"GC2", "\xe2\x98\x85"}}},
        {"no final line end", "<wpt>\n<name>GC1</name>\n<desc>D</desc>", {{"GC1", "1"}}},
    };
}

TEST_F(GpxRewriterTest, CopyingRunsWholeGivesTheLineByLineBytes)
{
    for (const TEquivalenceCase& c : EquivalenceCases()) {
        for (const TPlacement placement : {TPlacement::beginning, TPlacement::end}) {
            for (const bool scanned : {true, false}) {
                SCOPED_TRACE(std::string(c.name) + (placement == TPlacement::beginning ? ", beginning" : ", end")
                    + (scanned ? ", scanned" : ", read again"));
                WriteBytes(gpx_path(), c.gpx);
                LoadAndRate(c.ratings);
                const std::string expected = ReferenceRewrite(c.gpx, list_, placement);
                messenger_.messages.clear();
                const bool rewritten = scanned
                    ? Write(placement)
                    : RewriteGpxWithRatings(gpx_path(), placement, list_, temporaryFolder_, messenger_);
                ASSERT_TRUE(rewritten);
                EXPECT_TRUE(messenger_.messages.empty());
                EXPECT_TRUE(SameBytes(ReadBytes(gpx_path()), expected));
                ExpectNoLeftovers();
            }
        }
    }
}

// The scan's layout is of the file as it was: a file that changed after the scan is read again.
TEST_F(GpxRewriterTest, FileChangedAfterTheScanIsReadAgain)
{
    WriteBytes(gpx_path(), "<wpt>\n<name>GC1</name>\n<desc>D</desc>\n</wpt>\n");
    LoadAndRate({{"GC1", "1"}});
    WriteBytes(gpx_path(), "<wpt>\n<name>GC1</name>\n<time>now</time>\n<desc>Longer</desc>\n</wpt>\n");
    ASSERT_TRUE(Write(TPlacement::beginning));
    EXPECT_EQ(ReadBytes(gpx_path()),
        "<wpt>\r\n<name>GC1</name>\r\n<time>now</time>\r\n<desc>(1) Longer</desc>\r\n</wpt>\r\n");
}

} // namespace

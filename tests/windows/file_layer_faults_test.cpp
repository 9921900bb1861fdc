// The rewrite of a GPX file under what only Windows has: the attributes of a file, files that
// another program holds open, names in any script (the program's paths are UTF-8, Windows
// wants UTF-16), and drive letters, with the temporary folder on another drive than the file.
// Whatever happens, the file holds its old content or the rated one, and nothing stays behind.
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/platform/file_layer.h"
#include "core/platform/win32/attribute_copy_fault.h"
#include "core/platform/win32/win32_file.h"
#include "core/gpx_rewriter.h"
#include "core/waypoints.h"
#include "tests/support/recording_messenger.h"
#include "tests/support/scratch_folder.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kOriginal
    = "<gpx>\r\n<wpt>\r\n<name>GC1</name>\r\n<desc>Old Mill</desc>\r\n</wpt>\r\n</gpx>\r\n";
constexpr std::string_view kRated
    = "<gpx>\r\n<wpt>\r\n<name>GC1</name>\r\n<desc>(4.5) Old Mill</desc>\r\n</wpt>\r\n</gpx>\r\n";
// What the rewrite leaves beside a file on another drive than the temporary folder, until it
// takes the file's place: a fresh name for each run, and the fixed one of earlier versions.
constexpr const char* kBesideName = ".caches.gpx.tavorine-k3j9x2.TMP";
constexpr const char* kOldBesideName = ".caches.gpx.tavorine.TMP";

using TMessages = std::vector<TRecordingMessenger::TMessage>;

TMessages Warning(const std::string& text)
{
    return {{text, TMessageIcon::Warning}};
}

// A warning about a file: its usual text, then the file and the system's reason.
TMessages FileWarning(const std::string& text, const fs::path& path, const std::string& reason)
{
    return Warning(text + "\n" + Utf8FromPath(path) + ": " + reason);
}

std::string Utf8(std::u8string_view text)
{
    return std::string(text.begin(), text.end());
}

// The files of a test are reached through std::filesystem paths, which keep every script.
void WriteContent(const fs::path& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush())
        throw std::runtime_error("cannot write " + Utf8FromPath(path));
}

std::string ReadContent(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + Utf8FromPath(path));
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> Entries(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(Utf8FromPath(entry.path().filename()));
    std::sort(names.begin(), names.end());
    return names;
}

DWORD AttributesOf(const fs::path& path)
{
    return GetFileAttributesW(path.c_str());
}

// Another program's handle on a file, shared as it says; closed when it goes or on Close.
class THeldFile {
public:
    THeldFile(const fs::path& path, DWORD sharing)
        : handle_(
            CreateFileW(path.c_str(), GENERIC_READ, sharing, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr))
    {
    }
    ~THeldFile() { Close(); }
    THeldFile(const THeldFile&) = delete;
    THeldFile& operator=(const THeldFile&) = delete;

    bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }
    void Close()
    {
        if (IsOpen())
            CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE handle_;
};

class WindowsFileLayerTest : public testing::Test {
protected:
    WindowsFileLayerTest()
    {
        fs::create_directory(gpxFolder_);
        fs::create_directory(temporaryFolder_);
    }
    ~WindowsFileLayerTest() override
    {
        // A read-only file would outlive the scratch folder.
        std::error_code ignored;
        for (const auto& entry : fs::recursive_directory_iterator(scratch_.path(), ignored))
            SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
    }

    // The file holds one waypoint, which the service rated: the state just before the rewrite.
    void PrepareRatedFile(const fs::path& gpx)
    {
        WriteContent(gpx, kOriginal);
        TRecordingMessenger messenger;
        list_.LoadGpx(Utf8FromPath(gpx), messenger);
        ASSERT_EQ(list_.GetCount(), 1);
        list_.SetRating("GC1", "4.5");
    }

    bool Rewrite(const fs::path& gpx, const fs::path& temporary)
    {
        messenger_.messages.clear();
        return list_.WriteRatings(Utf8FromPath(gpx), TPlacement::beginning, Utf8FromPath(temporary), messenger_);
    }
    bool Rewrite() { return Rewrite(gpxPath_, temporaryFolder_); }

    // Nothing stays behind: neither beside the file nor in the temporary folder.
    void ExpectNoLeftovers(const fs::path& gpx, const fs::path& temporary)
    {
        EXPECT_EQ(Entries(gpx.parent_path()), std::vector<std::string>{Utf8FromPath(gpx.filename())});
        EXPECT_EQ(Entries(temporary), std::vector<std::string>{});
    }
    void ExpectNoLeftovers() { ExpectNoLeftovers(gpxPath_, temporaryFolder_); }

    TScratchFolder scratch_;
    const fs::path gpxFolder_ = scratch_.path() / "gpx";
    const fs::path gpxPath_ = gpxFolder_ / "caches.gpx";
    const fs::path temporaryFolder_ = scratch_.path() / "tmp";
    TWaypoints list_;
    TRecordingMessenger messenger_;
};

TEST_F(WindowsFileLayerTest, ReadOnlyFileIsLeftAlone)
{
    PrepareRatedFile(gpxPath_);
    ASSERT_TRUE(SetFileAttributesW(gpxPath_.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(Rewrite());
    EXPECT_EQ(messenger_.messages, FileWarning("Failed to replace GPX file", gpxPath_, "The file is read-only"));
    EXPECT_EQ(ReadContent(gpxPath_), kOriginal);
    EXPECT_NE(AttributesOf(gpxPath_) & FILE_ATTRIBUTE_READONLY, 0u);
    ExpectNoLeftovers();
}

// A drive that takes no writing at all (a locked SD card, a write-protected stick) leaves the file
// as it was, and the message names the file, not a copy that the run never got to make there.
// CTest hands in such a drive, with a GPX file on it.
TEST_F(WindowsFileLayerTest, FileOnAReadOnlyDriveIsNamedInTheMessage)
{
    const char* drive = std::getenv("TAVORINE_TEST_READ_ONLY_DRIVE");
    const fs::path gpx = drive == nullptr || *drive == '\0' ? fs::path() : fs::path(std::string(drive) + "\\ro.gpx");
    if (gpx.empty() || !fs::exists(gpx))
        GTEST_SKIP() << "no read-only drive: TAVORINE_TEST_READ_ONLY_DRIVE names none (it needs FUSE and fusefat)";
    TRecordingMessenger loaded;
    list_.LoadGpx(Utf8FromPath(gpx), loaded);
    ASSERT_EQ(list_.GetCount(), 1);
    list_.SetRating("GC1", "4.5");

    EXPECT_FALSE(Rewrite(gpx, temporaryFolder_));
    ASSERT_EQ(messenger_.messages.size(), 1u);
    const std::string& text = messenger_.messages.front().first;
    const std::string named = "Failed to replace GPX file\n" + Utf8FromPath(gpx) + ": ";
    EXPECT_EQ(text.substr(0, named.size()), named) << text;
    EXPECT_EQ(ReadContent(gpx), kOriginal);
    EXPECT_EQ(Entries(gpx.parent_path()), std::vector<std::string>{"ro.gpx"});
    EXPECT_EQ(Entries(temporaryFolder_), std::vector<std::string>{});
}

// The rewritten file is the same file to the user: hidden stays hidden, archived stays archived.
TEST_F(WindowsFileLayerTest, AttributesAreKept)
{
    PrepareRatedFile(gpxPath_);
    constexpr DWORD kAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE;
    ASSERT_TRUE(SetFileAttributesW(gpxPath_.c_str(), kAttributes));
    ASSERT_TRUE(Rewrite());
    EXPECT_EQ(ReadContent(gpxPath_), kRated);
    EXPECT_EQ(AttributesOf(gpxPath_) & (kAttributes | FILE_ATTRIBUTE_READONLY), kAttributes);
    ExpectNoLeftovers();
}

// ... and it was made when it was made.
TEST_F(WindowsFileLayerTest, TimeOfCreationIsKept)
{
    PrepareRatedFile(gpxPath_);
    // Noon, 1 June 2009.
    SYSTEMTIME noon{2009, 6, 1, 1, 12, 0, 0, 0};
    FILETIME created{};
    ASSERT_TRUE(SystemTimeToFileTime(&noon, &created));
    const HANDLE file = CreateFileW(gpxPath_.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(SetFileTime(file, &created, nullptr, nullptr));
    CloseHandle(file);
    WIN32_FILE_ATTRIBUTE_DATA before{};
    ASSERT_TRUE(GetFileAttributesExW(gpxPath_.c_str(), GetFileExInfoStandard, &before));
    if (CompareFileTime(&before.ftCreationTime, &created) != 0)
        GTEST_SKIP() << "this file system keeps no time of creation that a program may set (Wine on Linux)";

    ASSERT_TRUE(Rewrite());
    WIN32_FILE_ATTRIBUTE_DATA after{};
    ASSERT_TRUE(GetFileAttributesExW(gpxPath_.c_str(), GetFileExInfoStandard, &after));
    EXPECT_EQ(CompareFileTime(&after.ftCreationTime, &created), 0);
}

// A program that holds the file and shares nothing keeps even the reading out: the run stops
// before anything is written.
TEST_F(WindowsFileLayerTest, FileHeldWithoutSharingIsNotEvenRead)
{
    PrepareRatedFile(gpxPath_);
    THeldFile held(gpxPath_, 0);
    ASSERT_TRUE(held.IsOpen());
    EXPECT_FALSE(Rewrite());
    EXPECT_EQ(messenger_.messages, FileWarning("Unable to open GPX file", gpxPath_, ReasonOf(ERROR_SHARING_VIOLATION)));
    held.Close();
    EXPECT_EQ(ReadContent(gpxPath_), kOriginal);
    ExpectNoLeftovers();
}

// A program that reads the file and lets others only read it (a GPS tool, a viewer): Windows
// puts nothing in its place while it is open. The replace waits a moment, then gives up.
TEST_F(WindowsFileLayerTest, FileHeldOpenByAnotherProgramIsLeftAlone)
{
    PrepareRatedFile(gpxPath_);
    THeldFile held(gpxPath_, FILE_SHARE_READ);
    ASSERT_TRUE(held.IsOpen());
    EXPECT_FALSE(Rewrite());
    // Windows refuses the replace of a file held open as a sharing violation or as access denied.
    const TMessages sharing = FileWarning("Failed to replace GPX file", gpxPath_, ReasonOf(ERROR_SHARING_VIOLATION));
    const TMessages denied = FileWarning("Failed to replace GPX file", gpxPath_, ReasonOf(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(messenger_.messages == sharing || messenger_.messages == denied)
        << (messenger_.messages.empty() ? "no message" : messenger_.messages[0].first);
    held.Close();
    EXPECT_EQ(ReadContent(gpxPath_), kOriginal);
    ExpectNoLeftovers();
}

// Let go while the replace still waits (a virus scanner, an indexer), the file gets the ratings.
TEST_F(WindowsFileLayerTest, FileLetGoWhileTheReplaceWaitsGetsTheRatings)
{
    PrepareRatedFile(gpxPath_);
    THeldFile held(gpxPath_, FILE_SHARE_READ);
    ASSERT_TRUE(held.IsOpen());
    std::thread letGo([&held] {
        Sleep(300);
        held.Close();
    });
    const bool replaced = Rewrite();
    letGo.join();
    EXPECT_TRUE(replaced);
    EXPECT_EQ(messenger_.messages, TMessages{});
    EXPECT_EQ(ReadContent(gpxPath_), kRated);
    ExpectNoLeftovers();
}

// Two runs at once: the temporary copy has the same name for both. The second waits for the
// first to put its copy in place (here: to let go of it), and then writes its own.
TEST_F(WindowsFileLayerTest, ASecondRunWaitsForTheFirstRunsCopy)
{
    PrepareRatedFile(gpxPath_);
    const fs::path copy = temporaryFolder_ / "tav1.TMP";
    const HANDLE firstRun = CreateFileW(copy.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
        FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(firstRun, INVALID_HANDLE_VALUE);
    std::thread firstRunEnds([firstRun] {
        Sleep(300);
        // The first run's copy took its file's place: the name is free again.
        FILE_DISPOSITION_INFO gone{TRUE};
        SetFileInformationByHandle(firstRun, FileDispositionInfo, &gone, sizeof gone);
        CloseHandle(firstRun);
    });
    const bool replaced = Rewrite();
    firstRunEnds.join();
    EXPECT_TRUE(replaced);
    EXPECT_EQ(messenger_.messages, TMessages{});
    EXPECT_EQ(ReadContent(gpxPath_), kRated);
    ExpectNoLeftovers();
}

// The first run holds its copy for longer than anyone wants to wait: the wait takes turns, in
// which a window runs its events, and a turn that says stop (Cancel) ends the rewrite at once,
// without a message and with the file as it was.
TEST_F(WindowsFileLayerTest, ACancelledWaitForTheFirstRunsCopyLeavesTheFileAlone)
{
    PrepareRatedFile(gpxPath_);
    const fs::path copy = temporaryFolder_ / "tav1.TMP";
    const HANDLE firstRun = CreateFileW(copy.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
        FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(firstRun, INVALID_HANDLE_VALUE);
    int turns = 0;
    const bool replaced = list_.WriteRatings(Utf8FromPath(gpxPath_), TPlacement::beginning,
        Utf8FromPath(temporaryFolder_), messenger_, [&turns](std::chrono::milliseconds pause) {
            EXPECT_GT(pause.count(), 0);
            return ++turns < 3;
        });
    CloseHandle(firstRun);
    EXPECT_FALSE(replaced);
    EXPECT_EQ(turns, 3);
    EXPECT_EQ(messenger_.messages, TMessages{});
    EXPECT_EQ(ReadContent(gpxPath_), kOriginal);
}

struct TScriptCase {
    const char* title;
    std::u8string folder;
    std::u8string file;
    std::u8string temporaryFolder;
};

void PrintTo(const TScriptCase& c, std::ostream* out)
{
    *out << c.title;
}

class ScriptTest : public WindowsFileLayerTest, public testing::WithParamInterface<TScriptCase> { };

// Names in any script open, and the file is replaced in its own folder; the bytes of the file,
// which are not UTF-16, go through unconverted.
TEST_P(ScriptTest, FileInAFolderOfThatScriptGetsTheRatings)
{
    const fs::path folder = scratch_.path() / GetParam().folder;
    const fs::path gpx = folder / GetParam().file;
    const fs::path temporary = scratch_.path() / GetParam().temporaryFolder;
    fs::create_directories(folder);
    fs::create_directories(temporary);
    const std::string original
        = Utf8(u8"<gpx>\n<wpt>\n<name>GC1</name>\n<desc>Mühle ") + "\xe9\xff</desc>\n</wpt>\n</gpx>\n";
    WriteContent(gpx, original);
    list_.LoadGpx(Utf8FromPath(gpx), messenger_);
    ASSERT_EQ(list_.GetCount(), 1);
    list_.SetRating("GC1", "4.5");

    ASSERT_TRUE(Rewrite(gpx, temporary));
    EXPECT_EQ(messenger_.messages, TMessages{});
    EXPECT_EQ(ReadContent(gpx),
        Utf8(u8"<gpx>\r\n<wpt>\r\n<name>GC1</name>\r\n<desc>(4.5) Mühle ") + "\xe9\xff</desc>\r\n</wpt>\r\n</gpx>\r\n");
    ExpectNoLeftovers(gpx, temporary);
}

INSTANTIATE_TEST_SUITE_P(Scripts, ScriptTest,
    testing::Values(TScriptCase{"Umlauts", u8"Grüße aus Köln", u8"Mühlen.gpx", u8"tmp"},
        TScriptCase{"Czech", u8"Příliš žluťoučký kůň", u8"kešky.gpx", u8"tmp"},
        TScriptCase{"Japanese", u8"日本語のフォルダ", u8"キャッシュ.gpx", u8"tmp"},
        TScriptCase{"TemporaryFolderToo", u8"Ørsted", u8"ÆØÅ.gpx", u8"Временная папка 一時"}),
    [](const testing::TestParamInfo<TScriptCase>& info) { return std::string(info.param.title); });

// The drive that the test's Wine prefix maps to a folder of its own, as a GPS device or a USB
// stick shows up: CTest hands it in.
fs::path OtherDrive()
{
    const char* drive = std::getenv("TAVORINE_TEST_OTHER_DRIVE");
    return drive == nullptr || *drive == '\0' ? fs::path() : fs::path(std::string(drive) + "\\");
}

class OtherDriveTest : public WindowsFileLayerTest {
protected:
    void SetUp() override
    {
        drive_ = OtherDrive();
        if (drive_.empty() || !fs::is_directory(drive_))
            GTEST_SKIP() << "no other drive: TAVORINE_TEST_OTHER_DRIVE names none";
        std::string pattern = (drive_ / "tavorine-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    fs::path drive_;
    fs::path folder_;
};

// No rename crosses from one drive to another: the copy is first copied beside the file, which
// it then replaces in one step.
TEST_F(OtherDriveTest, FileOnAnotherDriveThanTheTemporaryFolderGetsTheRatings)
{
    const fs::path gpx = folder_ / "caches.gpx";
    PrepareRatedFile(gpx);
    ASSERT_TRUE(SetFileAttributesW(gpx.c_str(), FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(Rewrite(gpx, temporaryFolder_));
    EXPECT_EQ(messenger_.messages, TMessages{});
    EXPECT_EQ(ReadContent(gpx), kRated);
    EXPECT_EQ(AttributesOf(gpx) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY), DWORD{FILE_ATTRIBUTE_HIDDEN});
    ExpectNoLeftovers(gpx, temporaryFolder_);
}

TEST_F(OtherDriveTest, TemporaryFolderOnAnotherDriveThanTheFile)
{
    const fs::path temporary = folder_ / "tmp";
    fs::create_directory(temporary);
    PrepareRatedFile(gpxPath_);
    ASSERT_TRUE(Rewrite(gpxPath_, temporary));
    EXPECT_EQ(ReadContent(gpxPath_), kRated);
    ExpectNoLeftovers(gpxPath_, temporary);
}

// A killed run may leave its copy beside the file; the next run clears it away.
TEST_F(OtherDriveTest, CopyBesideTheFileLeftByAKilledRunIsRemoved)
{
    const fs::path gpx = folder_ / "caches.gpx";
    PrepareRatedFile(gpx);
    WriteContent(folder_ / kBesideName, "a copy that a killed run left");
    WriteContent(folder_ / kOldBesideName, "a copy that a killed run of an earlier version left");
    ASSERT_TRUE(Rewrite(gpx, temporaryFolder_));
    EXPECT_EQ(ReadContent(gpx), kRated);
    ExpectNoLeftovers(gpx, temporaryFolder_);
}

struct TRefusalCase {
    const char* title;
    DWORD error;
    // Whether the rewrite goes on without the attributes and times.
    bool tolerated;
};

void PrintTo(const TRefusalCase& c, std::ostream* out)
{
    *out << c.title;
}

class AttributeCopyRefusedTest : public OtherDriveTest, public testing::WithParamInterface<TRefusalCase> { };

// A drive that cannot keep a file's attributes and times (FAT under Wine) still gets the
// ratings, without them; any other failure of that step leaves the file as it was. Both the
// copy in the temporary folder and the copy beside a file on another drive take that step.
TEST_P(AttributeCopyRefusedTest, RewriteGoesOnOnlyWhenTheDriveCannotKeepThem)
{
    const TAttributeCopyFault fault(GetParam().error);
    const fs::path besideGpx = folder_ / "caches.gpx";
    for (const fs::path& gpx : {gpxPath_, besideGpx}) {
        SCOPED_TRACE(Utf8FromPath(gpx));
        PrepareRatedFile(gpx);
        const bool replaced = Rewrite(gpx, temporaryFolder_);
        if (GetParam().tolerated) {
            EXPECT_TRUE(replaced);
            EXPECT_EQ(messenger_.messages, TMessages{});
            EXPECT_EQ(ReadContent(gpx), kRated);
        } else {
            EXPECT_FALSE(replaced);
            // The copy beside the file has a name of its run's own.
            const std::string copy = gpx == gpxPath_ ? Utf8FromPath(temporaryFolder_ / "tav1.TMP")
                                                     : Utf8FromPath(folder_ / ".caches.gpx.tavorine-");
            ASSERT_EQ(messenger_.messages.size(), 1u);
            const std::string& text = messenger_.messages[0].first;
            EXPECT_EQ(text.rfind("Failed to write temporary file\n" + copy, 0), 0u) << text;
            EXPECT_TRUE(text.ends_with(": " + ReasonOf(GetParam().error))) << text;
            EXPECT_EQ(ReadContent(gpx), kOriginal);
        }
        ExpectNoLeftovers(gpx, temporaryFolder_);
    }
}

INSTANTIATE_TEST_SUITE_P(Errors, AttributeCopyRefusedTest,
    testing::Values(TRefusalCase{"FatUnderWine", ERROR_GEN_FAILURE, true},
        TRefusalCase{"NotSupported", ERROR_NOT_SUPPORTED, true},
        TRefusalCase{"InvalidFunction", ERROR_INVALID_FUNCTION, true},
        TRefusalCase{"InvalidParameter", ERROR_INVALID_PARAMETER, true},
        TRefusalCase{"AccessDenied", ERROR_ACCESS_DENIED, false}, TRefusalCase{"DiskFull", ERROR_DISK_FULL, false},
        TRefusalCase{"DeviceGone", ERROR_DEV_NOT_EXIST, false}),
    [](const testing::TestParamInfo<TRefusalCase>& info) { return std::string(info.param.title); });

// The owner of `path` in the SID's string form ("S-1-5-7"); empty when it cannot be read.
std::string OwnerOf(const fs::path& path)
{
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(
            path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr, &descriptor)
        != ERROR_SUCCESS)
        return {};
    const std::unique_ptr<void, decltype(&LocalFree)> held(descriptor, &LocalFree);
    LPWSTR text = nullptr;
    if (owner == nullptr || !ConvertSidToStringSidW(owner, &text))
        return {};
    const std::unique_ptr<void, decltype(&LocalFree)> heldText(text, &LocalFree);
    return FromWide(text);
}

// A copy that a killed run of another user left beside a file they share with us (a network
// share, a stick passed round) is theirs to clear away, not ours; our own goes as before.
// Wine shows a file that another Unix user owns as owned by Anonymous Logon, whatever
// SetSecurityInfo is told, so CTest hands in such a file, which only root can make (chown).
TEST_F(OtherDriveTest, CopyBesideTheFileOfAnotherUserIsLeftAlone)
{
    const char* foreign = std::getenv("TAVORINE_TEST_FOREIGN_COPY");
    if (foreign == nullptr || *foreign == '\0' || !fs::exists(foreign))
        GTEST_SKIP() << "no file of another user: TAVORINE_TEST_FOREIGN_COPY names none (only root makes one)";
    const fs::path gpx = folder_ / "caches.gpx";
    PrepareRatedFile(gpx);
    const fs::path theirs = folder_ / kBesideName;
    // A rename on the same drive keeps the owner.
    ASSERT_TRUE(MoveFileExW(fs::path(foreign).c_str(), theirs.c_str(), 0)) << GetLastError();
    WriteContent(folder_ / kOldBesideName, "a copy that a killed run of ours left");
    const std::string theirOwner = OwnerOf(theirs);
    const std::string ourOwner = OwnerOf(folder_ / kOldBesideName);
    ASSERT_NE(ourOwner, "");
    ASSERT_NE(theirOwner, ourOwner);

    ASSERT_TRUE(Rewrite(gpx, temporaryFolder_));
    EXPECT_EQ(messenger_.messages, TMessages{});
    EXPECT_EQ(ReadContent(gpx), kRated);
    EXPECT_EQ(Entries(folder_), (std::vector<std::string>{kBesideName, "caches.gpx"}));
    EXPECT_EQ(OwnerOf(theirs), theirOwner);
    EXPECT_EQ(Entries(temporaryFolder_), std::vector<std::string>{});
}

// A file of another user's under the temporary copy's name (left in a temporary folder that was
// once open to others) never becomes the user's file: it goes, and the copy is a new file of the
// user's own. CTest hands in such a file, as for the test above.
TEST_F(OtherDriveTest, TemporaryCopyOfAnotherUserNeverBecomesTheFile)
{
    const char* foreign = std::getenv("TAVORINE_TEST_FOREIGN_TEMPORARY_COPY");
    if (foreign == nullptr || *foreign == '\0' || !fs::exists(foreign))
        GTEST_SKIP()
            << "no file of another user: TAVORINE_TEST_FOREIGN_TEMPORARY_COPY names none (only root makes one)";
    fs::create_directory(folder_ / "gpx");
    const fs::path gpx = folder_ / "gpx" / "caches.gpx";
    PrepareRatedFile(gpx);
    const fs::path temporary = folder_ / "tmp";
    fs::create_directory(temporary);
    const fs::path theirs = temporary / "tav1.TMP";
    // A rename on the same drive keeps the owner.
    ASSERT_TRUE(MoveFileExW(fs::path(foreign).c_str(), theirs.c_str(), 0)) << GetLastError();
    const std::string theirOwner = OwnerOf(theirs);
    const std::string ourOwner = OwnerOf(gpx);
    ASSERT_NE(ourOwner, "");
    ASSERT_NE(theirOwner, ourOwner);

    ASSERT_TRUE(Rewrite(gpx, temporary));
    EXPECT_EQ(messenger_.messages, TMessages{});
    EXPECT_EQ(ReadContent(gpx), kRated);
    EXPECT_EQ(OwnerOf(gpx), ourOwner);
    ExpectNoLeftovers(gpx, temporary);
}

// Another run is writing its copy beside the same file: it stays as it is, and this run writes
// a copy of its own name, rather than one copy taking the other's place.
TEST_F(OtherDriveTest, CopyBesideTheFileThatAnotherRunWritesIsLeftAlone)
{
    const fs::path gpx = folder_ / "caches.gpx";
    PrepareRatedFile(gpx);
    const fs::path beside = folder_ / kBesideName;
    const HANDLE otherRun = CreateFileW(beside.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
        FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(otherRun, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(otherRun, "the other run's copy", 20, &written, nullptr));

    EXPECT_TRUE(Rewrite(gpx, temporaryFolder_));
    EXPECT_EQ(messenger_.messages, TMessages{});
    CloseHandle(otherRun);
    EXPECT_EQ(ReadContent(gpx), kRated);
    EXPECT_EQ(ReadContent(beside), "the other run's copy");
    EXPECT_EQ(Entries(folder_), (std::vector<std::string>{kBesideName, "caches.gpx"}));
    EXPECT_EQ(Entries(temporaryFolder_), std::vector<std::string>{});
}

} // namespace

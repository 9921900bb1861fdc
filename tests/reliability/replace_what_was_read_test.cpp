// Another program may save the GPX file while Tavorine copies it (a new version written and
// renamed into place, or the file edited where it is), and someone who may change a folder on
// the way may swap what the path leads to. The replace must then put the rewritten copy only in
// the place of the very file that was read, unchanged since it was opened, and otherwise leave
// everything alone. The moment between the copy and the rename is taken here step by step, as
// the rewrite takes it, so each change lands exactly there.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif
#ifdef __linux__
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>

#include <memory>
#include <thread>
#endif

#include "core/platform/file_replacement.h"
#include "core/text_file_reader.h"
#include "tests/support/file_contents.h"
#include "tests/support/scratch_folder.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kRead = "<gpx>the version that was read</gpx>\n";
constexpr const char* kRewritten = "<gpx>the rewritten copy</gpx>\r\n";

class ReplaceWhatWasReadTest : public testing::Test {
protected:
    ReplaceWhatWasReadTest()
    {
        fs::create_directory(gpx_folder());
        fs::create_directory(scratch_.path() / "tmp");
        WriteBytes(gpx_path(), kRead);
    }

    fs::path gpx_folder() const { return scratch_.path() / "gpx"; }
    std::string gpx_path() const { return (gpx_folder() / "caches.gpx").string(); }
    fs::path private_folder() const { return PrivateFolderUnder(scratch_.path() / "tmp"); }

    // The rewrite up to its last step: the file opened and read, the copy written whole; then
    // `meanwhile` happens, and then the replace.
    TFileReplacement::TResult CopyAndReplace(const std::string& path, const std::function<void()>& meanwhile)
    {
        TTextFileReader reader;
        TFileIdentity read;
        TFileReplacement replacement((scratch_.path() / "tmp").string());
        EXPECT_TRUE(reader.Open(path));
        EXPECT_TRUE(reader.Identify(read));
        EXPECT_TRUE(replacement.SetTarget(path, read));
        EXPECT_EQ(replacement.Create(), TFileReplacement::TCreated::Created);
        std::string piece;
        while (reader.ReadPiece(piece) == TTextFileReader::TResult::Piece)
            EXPECT_TRUE(replacement.file().Write(piece.data(), piece.size()));
        EXPECT_TRUE(replacement.file().Write(kRewritten, std::string(kRewritten).size()));
        meanwhile();
        return replacement.Replace();
    }

    TScratchFolder scratch_;
};

// A change made to the file between its reading and its replace, and what it leaves at the path.
struct TChange {
    const char* title;
    std::function<void(const std::string& path)> make;
    const char* left;
};

void PrintTo(const TChange& c, std::ostream* out)
{
    *out << c.title;
}

const TChange kChanges[] = {
    {"NewVersionSavedUnderTheName",
        [](const std::string& path) {
            WriteBytes(path + ".new", "<gpx>a new version</gpx>\n");
            fs::rename(path + ".new", path);
        },
        "<gpx>a new version</gpx>\n"},
    {"EditedInPlace",
        [](const std::string& path) { std::ofstream(path, std::ios::app | std::ios::binary) << "<!-- more -->\n"; },
        "<gpx>the version that was read</gpx>\n<!-- more -->\n"},
    // Same size, and a time that a coarse clock could give the read version too: only the
    // time of the edit differs.
    {"EditedInPlaceToTheSameSize",
        [](const std::string& path) {
            const auto modified = fs::last_write_time(path);
            WriteBytes(path, "<gpx>the version that was EDIT</gpx>\n");
            fs::last_write_time(path, modified + std::chrono::seconds(1));
        },
        "<gpx>the version that was EDIT</gpx>\n"},
#ifndef _WIN32
    // Making a link takes a privilege on Windows, which a user's programs seldom have.
    {"NameNowALinkToAnotherFile",
        [](const std::string& path) {
            WriteBytes(path + ".other", "<gpx>another file</gpx>\n");
            fs::remove(path);
            fs::create_symlink(path + ".other", path);
        },
        "<gpx>another file</gpx>\n"},
#endif
};

class ChangedBeforeTheReplaceTest : public ReplaceWhatWasReadTest, public testing::WithParamInterface<TChange> { };

TEST_P(ChangedBeforeTheReplaceTest, FileIsLeftAlone)
{
    const auto result = CopyAndReplace(gpx_path(), [this] { GetParam().make(gpx_path()); });
    EXPECT_EQ(result, TFileReplacement::TResult::ReplaceFailed);
    EXPECT_EQ(ReadBytes(gpx_path()), GetParam().left);
    EXPECT_TRUE(fs::is_empty(private_folder()));
    for (const std::string& name : FolderEntries(gpx_folder()))
        EXPECT_EQ(name.find("TMP"), std::string::npos) << name;
}

INSTANTIATE_TEST_SUITE_P(Changes, ChangedBeforeTheReplaceTest, testing::ValuesIn(kChanges),
    [](const testing::TestParamInfo<TChange>& info) { return std::string(info.param.title); });

TEST_F(ReplaceWhatWasReadTest, FileDeletedBeforeTheReplaceIsNotBroughtBack)
{
    const auto result = CopyAndReplace(gpx_path(), [this] { fs::remove(gpx_path()); });
    EXPECT_EQ(result, TFileReplacement::TResult::ReplaceFailed);
    EXPECT_TRUE(fs::is_empty(gpx_folder()));
}

#ifndef _WIN32
// The folder is held from the start: moved away and replaced by another folder with a file of
// the same name, it still gets the copy, and the newcomer stays as it is.
TEST_F(ReplaceWhatWasReadTest, FolderMovedAwayStillGetsTheCopy)
{
    const fs::path moved = scratch_.path() / "moved";
    const auto result = CopyAndReplace(gpx_path(), [this, &moved] {
        fs::rename(gpx_folder(), moved);
        fs::create_directory(gpx_folder());
        WriteBytes(gpx_path(), "<gpx>a newcomer</gpx>\n");
    });
    EXPECT_EQ(result, TFileReplacement::TResult::Replaced);
    EXPECT_EQ(ReadBytes((moved / "caches.gpx").string()), std::string(kRead) + kRewritten);
    EXPECT_EQ(ReadBytes(gpx_path()), "<gpx>a newcomer</gpx>\n");
}
#else
// The folder is held from the start, and on Windows that keeps anyone from moving it away: the
// copy goes where the file was read.
TEST_F(ReplaceWhatWasReadTest, FolderCannotBeMovedAwayMeanwhile)
{
    const fs::path moved = scratch_.path() / "moved";
    std::error_code error;
    const auto result = CopyAndReplace(gpx_path(), [this, &moved, &error] { fs::rename(gpx_folder(), moved, error); });
    EXPECT_TRUE(error);
    EXPECT_EQ(result, TFileReplacement::TResult::Replaced);
    EXPECT_EQ(ReadBytes(gpx_path()), std::string(kRead) + kRewritten);
    EXPECT_FALSE(fs::exists(moved));
}
#endif

// A link on the way is followed once, when the file is opened: pointed elsewhere later, it
// cannot redirect the replace.
TEST_F(ReplaceWhatWasReadTest, LinkSwappedBeforeTheReplaceCannotRedirectIt)
{
    const fs::path link = scratch_.path() / "current";
    std::error_code noLinks;
    fs::create_directory_symlink(gpx_folder(), link, noLinks);
#ifdef _WIN32
    if (noLinks)
        GTEST_SKIP() << "no links can be made here: " << noLinks.message();
#endif
    ASSERT_FALSE(noLinks) << noLinks.message();
    const fs::path other = scratch_.path() / "other";
    fs::create_directory(other);
    WriteBytes((other / "caches.gpx").string(), "<gpx>another file</gpx>\n");
    const auto result = CopyAndReplace((link / "caches.gpx").string(), [&link, &other] {
        fs::remove(link);
        fs::create_directory_symlink(other, link);
    });
    EXPECT_EQ(result, TFileReplacement::TResult::Replaced);
    EXPECT_EQ(ReadBytes(gpx_path()), std::string(kRead) + kRewritten);
    EXPECT_EQ(ReadBytes((other / "caches.gpx").string()), "<gpx>another file</gpx>\n");
}

#ifdef __linux__
// The file is made read-only while the replace is under way, after the replace found it
// writable: with the temporary folder on another file system the copy is first written beside
// the file, which takes a while for a large file, and the change lands then (as soon as the
// copy beside the file appears, seen through inotify). The file keeps its content and its mode.
TEST_F(ReplaceWhatWasReadTest, FileMadeReadOnlyDuringTheReplaceIsLeftAlone)
{
    char pattern[] = "/dev/shm/tavorine-replace-XXXXXX";
    if (::mkdtemp(pattern) == nullptr)
        GTEST_SKIP() << "no folder can be made at /dev/shm";
    const fs::path elsewhere = pattern;
    const std::unique_ptr<const fs::path, void (*)(const fs::path*)> removed(
        &elsewhere, [](const fs::path* path) { fs::remove_all(*path); });
    struct stat shm {
    }, here{};
    if (::stat(elsewhere.c_str(), &shm) != 0 || ::stat(gpx_folder().c_str(), &here) != 0 || shm.st_dev == here.st_dev)
        GTEST_SKIP() << "no second file system at /dev/shm";

    const std::string content = std::string(kRead) + std::string(std::size_t{32} << 20, 'x') + "\n";
    WriteBytes(gpx_path(), content);
    const int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, gpx_folder().c_str(), IN_CREATE), 0);
    bool changed = false;
    std::thread changer([this, watch, &changed] {
        pollfd ready{watch, POLLIN, 0};
        if (::poll(&ready, 1, 20000) == 1)
            changed = ::chmod(gpx_path().c_str(), 0444) == 0;
    });

    TTextFileReader reader;
    TFileIdentity read;
    TFileReplacement replacement(elsewhere.string());
    ASSERT_TRUE(reader.Open(gpx_path()));
    ASSERT_TRUE(reader.Identify(read));
    ASSERT_TRUE(replacement.SetTarget(gpx_path(), read));
    ASSERT_EQ(replacement.Create(), TFileReplacement::TCreated::Created);
    ASSERT_TRUE(replacement.file().Write(content.data(), content.size()));
    const auto result = replacement.Replace();
    changer.join();
    ::close(watch);

    ASSERT_TRUE(changed);
    EXPECT_EQ(result, TFileReplacement::TResult::ReplaceFailed);
    EXPECT_EQ(ModeOf(gpx_path()), 0444u);
    EXPECT_TRUE(ReadBytes(gpx_path()) == content) << "the file's content changed";
}
#endif

// Nothing changed: the copy takes the file's place.
TEST_F(ReplaceWhatWasReadTest, UnchangedFileIsReplaced)
{
    const auto result = CopyAndReplace(gpx_path(), [] {});
    EXPECT_EQ(result, TFileReplacement::TResult::Replaced);
    EXPECT_EQ(ReadBytes(gpx_path()), std::string(kRead) + kRewritten);
    EXPECT_EQ(FolderEntries(gpx_folder()), std::vector<std::string>{"caches.gpx"});
}

} // namespace

// tavorine-cli against the faults of disks and file systems: a file-size limit that stops the
// copy part-way, a read-only file, a folder it may not write, a file deleted or replaced while
// the service is being asked, and paths that name a folder, a link, a pipe or a device. Each
// run ends with its message and leaves the user's file as it was, with nothing beside it, and
// none of them hangs.

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "tests/reliability/cli_run.h"
#include "tests/support/file_contents.h"
#include "tests/support/gpx_builder.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/scripted_rating_service.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr const char* kUnableToOpen = "Unable to open GPX file";
constexpr const char* kFailedToWrite = "Failed to write temporary file";
constexpr const char* kFailedToReplace = "Failed to replace GPX file";
constexpr const char* kUpdated = "GPX File updated with ratings";
// A run that takes this long is hung: the faults here all end at once.
constexpr int kHangLimitMs = 30000;
constexpr int kExitStopped = 1;

using TMessages = std::vector<std::string>;

// A folder on another file system than the scratch folder's, for a temporary folder from which
// no rename reaches the GPX file.
struct TShmFolder {
    TShmFolder()
    {
        char pattern[] = "/dev/shm/tavorine-reliability-XXXXXX";
        if (::mkdtemp(pattern) != nullptr)
            path = pattern;
    }
    ~TShmFolder()
    {
        std::error_code ignored;
        if (!path.empty())
            fs::remove_all(path, ignored);
    }
    TShmFolder(const TShmFolder&) = delete;
    TShmFolder& operator=(const TShmFolder&) = delete;
    fs::path path;
};

bool OtherFileSystemAtShm(const fs::path& here)
{
    struct stat shm {
    }, own{};
    return ::stat("/dev/shm", &shm) == 0 && ::stat(here.c_str(), &own) == 0 && shm.st_dev != own.st_dev;
}

std::string UserTag()
{
    return std::to_string(::geteuid());
}

class FileFaultsTest : public testing::Test {
protected:
    FileFaultsTest()
    {
        for (const fs::path& folder : {gpx_folder(), work_folder(), temporary_folder()})
            fs::create_directories(folder);
        WriteBytes(gpx_path(), original_);
    }

    fs::path gpx_folder() const { return scratch_.path() / "gpx"; }
    fs::path work_folder() const { return scratch_.path() / "work"; }
    fs::path temporary_folder() const { return scratch_.path() / "tmp"; }
    std::string gpx_path() const { return (gpx_folder() / "caches.gpx").string(); }

    TCliRun Run(const std::string& path) const
    {
        TCliRun run;
        run.arguments = {QStringLiteral("--beginning"), QString::fromStdString(path)};
        run.workingFolder = QString::fromStdString(work_folder().string());
        run.environment = CliEnvironment(service_.Url(), QString::fromStdString(temporary_folder().string()));
        run.hangLimitMs = kHangLimitMs;
        return run;
    }
    TCliOutcome RunOn(const std::string& path) const { return RunCli(Run(path)); }

    // What a run without any fault makes of `content`, from a copy in a folder of its own.
    std::string Rewritten(const std::string& content) const
    {
        const fs::path folder = scratch_.path() / "reference";
        fs::create_directories(folder);
        const std::string copy = (folder / "caches.gpx").string();
        WriteBytes(copy, content);
        const TCliOutcome outcome = RunOn(copy);
        EXPECT_EQ(outcome.exitCode, 0) << outcome.err.toStdString();
        const std::string rewritten = ReadBytes(copy);
        fs::remove_all(folder);
        return rewritten;
    }

    void ExpectStoppedWith(const TCliOutcome& outcome, const char* message) const
    {
        EXPECT_TRUE(outcome.started);
        EXPECT_FALSE(outcome.hung) << "still running after " << kHangLimitMs << " ms";
        EXPECT_FALSE(outcome.killedBySignal);
        EXPECT_EQ(outcome.exitCode, kExitStopped);
        EXPECT_EQ(Messages(outcome), TMessages{message}) << outcome.err.toStdString();
    }

    // The message names the file and the system's reason on the line after its usual text.
    static void ExpectSaidWhy(
        const TCliOutcome& outcome, const char* message, const std::string& path, const std::string& reason)
    {
        const std::string said = "Tavorine: " + std::string(message) + "\n" + path + ": " + reason + "\n";
        EXPECT_NE(outcome.err.toStdString().find(said), std::string::npos)
            << "expected " << said << "in " << outcome.err.toStdString();
    }
    // The GPX file as the run names it: links and dots resolved.
    std::string ResolvedGpxPath() const { return fs::weakly_canonical(gpx_path()).string(); }

    void ExpectOriginalAlone() const
    {
        EXPECT_TRUE(SameBytes(ReadBytes(gpx_path()), original_));
        EXPECT_EQ(FolderEntries(gpx_folder()), std::vector<std::string>{"caches.gpx"});
    }

    TScratchFolder scratch_;
    TScriptedRatingService service_;
    const std::string original_ = PocketQuery(200, 2000);
};

TEST_F(FileFaultsTest, AWholeRunRewritesTheFile)
{
    const TCliOutcome outcome = RunOn(gpx_path());
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(Messages(outcome), TMessages{kUpdated});
    const std::string rewritten = ReadBytes(gpx_path());
    EXPECT_NE(rewritten, original_);
    EXPECT_NE(rewritten.find("<desc>(3.5) Cache 1 by Finder"), std::string::npos);
    EXPECT_EQ(FolderEntries(gpx_folder()), std::vector<std::string>{"caches.gpx"});
}

// The disk is full, or the user's quota spent, half-way through the copy.
TEST_F(FileFaultsTest, FileSizeLimitStopsTheCopyPartWay)
{
    TCliRun run = Run(gpx_path());
    const rlim_t limit = original_.size() / 2;
    run.inChild = [limit] {
        // Ignored, the signal turns into a failing write, which is what a full disk gives.
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit size{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &size);
    };
    const TCliOutcome outcome = RunCli(run);
    ExpectStoppedWith(outcome, kFailedToWrite);
    ExpectSaidWhy(outcome, kFailedToWrite,
        (fs::path(temporary_folder()) / ("tavorine-" + std::to_string(::geteuid())) / "tav1.TMP").string(),
        std::generic_category().message(EFBIG));
    ExpectOriginalAlone();
}

TEST_F(FileFaultsTest, FileSizeSignalKillsTheRunAndTheNextRunWorks)
{
    const std::string expected = Rewritten(original_);
    TCliRun run = Run(gpx_path());
    const rlim_t limit = original_.size() / 2;
    run.inChild = [limit] {
        ::signal(SIGXFSZ, SIG_DFL);
        const rlimit size{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &size);
    };
    const TCliOutcome outcome = RunCli(run);
    EXPECT_TRUE(outcome.killedBySignal);
    ExpectOriginalAlone();

    EXPECT_EQ(RunOn(gpx_path()).exitCode, 0);
    EXPECT_TRUE(SameBytes(ReadBytes(gpx_path()), expected));
}

// With the temporary folder on another file system the copy cannot be renamed into place; it
// goes to a fresh file beside the GPX file first, which must not stay there.
TEST_F(FileFaultsTest, TemporaryFolderOnAnotherFileSystem)
{
    if (!OtherFileSystemAtShm(scratch_.path()))
        GTEST_SKIP() << "no second file system at /dev/shm";
    const std::string expected = Rewritten(original_);

    const TShmFolder elsewhere;
    ASSERT_FALSE(elsewhere.path.empty());

    TCliRun run = Run(gpx_path());
    run.environment.insert(QStringLiteral("TMPDIR"), QString::fromStdString(elsewhere.path.string()));
    const TCliOutcome outcome = RunCli(run);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err.toStdString();
    EXPECT_TRUE(SameBytes(ReadBytes(gpx_path()), expected));
    EXPECT_EQ(FolderEntries(gpx_folder()), std::vector<std::string>{"caches.gpx"});
}

TEST_F(FileFaultsTest, ReadOnlyFileIsLeftAsItIs)
{
    fs::permissions(gpx_path(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const TCliOutcome outcome = RunOn(gpx_path());
    ExpectStoppedWith(outcome, kFailedToReplace);
    ExpectSaidWhy(outcome, kFailedToReplace, ResolvedGpxPath(), "The file is read-only");
    ExpectOriginalAlone();
    EXPECT_EQ(ModeOf(gpx_path()), 0444u);
}

// The user who may not write the folder cannot have the file replaced in it. Root may write
// any folder, so as root the run is made as the unprivileged user "nobody".
TEST_F(FileFaultsTest, FolderWithoutWritePermission)
{
    TCliRun run = Run(gpx_path());
    if (::geteuid() == 0) {
        const passwd* nobody = ::getpwnam("nobody");
        if (nobody == nullptr)
            GTEST_SKIP() << "running as root and there is no user \"nobody\" to run as";
        const uid_t uid = nobody->pw_uid;
        const gid_t gid = nobody->pw_gid;
        for (const auto& entry : fs::recursive_directory_iterator(scratch_.path()))
            ASSERT_EQ(::lchown(entry.path().c_str(), uid, gid), 0);
        ASSERT_EQ(::chown(scratch_.path().c_str(), uid, gid), 0);
        run.asAnotherUser = true;
        run.inChild = [uid, gid] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
                ::_exit(125);
        };
        std::cout << "running the check as the user \"nobody\"" << std::endl;
    }
    fs::permissions(gpx_folder(),
        fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read | fs::perms::group_exec
            | fs::perms::others_read | fs::perms::others_exec);
    const TCliOutcome outcome = RunCli(run);
    if (outcome.exitCode == 125 || !outcome.started)
        GTEST_SKIP() << "tavorine-cli cannot run as the user \"nobody\" here";
    ExpectStoppedWith(outcome, kFailedToReplace);
    ExpectSaidWhy(outcome, kFailedToReplace, ResolvedGpxPath(), std::generic_category().message(EACCES));
    fs::permissions(gpx_folder(), fs::perms::owner_all);
    ExpectOriginalAlone();
}

TEST_F(FileFaultsTest, FileDeletedWhileTheServiceIsAsked)
{
    service_.onRequest = [this](const TRatingRequest& request) {
        if (request.index == 0)
            fs::remove(gpx_path());
    };
    const std::string named = ResolvedGpxPath();
    const TCliOutcome outcome = RunOn(gpx_path());
    ExpectStoppedWith(outcome, kUnableToOpen);
    ExpectSaidWhy(outcome, kUnableToOpen, named, std::generic_category().message(ENOENT));
    // A file the user deleted is not brought back, not even in part.
    EXPECT_FALSE(fs::exists(fs::symlink_status(gpx_path())));
    EXPECT_TRUE(FolderEntries(gpx_folder()).empty());
}

// Another program saves its own version of the file while the names are out: the rewrite
// works on that version, whole, and never on a mix of the two.
TEST_F(FileFaultsTest, FileReplacedWhileTheServiceIsAsked)
{
    std::string edited = original_;
    for (std::size_t at = 0; (at = edited.find("Parking Area</desc>", at)) != std::string::npos; ++at)
        edited.replace(at, 12, "Parking Lot ");
    ASSERT_NE(edited, original_);
    const std::string expected = Rewritten(edited);

    const int first_request = service_.RequestCount();
    service_.onRequest = [this, &edited, first_request](const TRatingRequest& request) {
        if (request.index != first_request)
            return;
        const std::string saved = gpx_path() + ".saved";
        WriteBytes(saved, edited);
        fs::rename(saved, gpx_path());
    };
    const TCliOutcome outcome = RunOn(gpx_path());
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err.toStdString();
    EXPECT_TRUE(SameBytes(ReadBytes(gpx_path()), expected));
    EXPECT_EQ(FolderEntries(gpx_folder()), std::vector<std::string>{"caches.gpx"});
}

TEST_F(FileFaultsTest, FileReplacedByAPipeWhileTheServiceIsAsked)
{
    service_.onRequest = [this](const TRatingRequest& request) {
        if (request.index != 0)
            return;
        fs::remove(gpx_path());
        ASSERT_EQ(::mkfifo(gpx_path().c_str(), 0600), 0);
    };
    ExpectStoppedWith(RunOn(gpx_path()), kUnableToOpen);
    EXPECT_TRUE(fs::is_fifo(gpx_path()));
    EXPECT_EQ(FolderEntries(gpx_folder()), std::vector<std::string>{"caches.gpx"});
}

// Through a link the file it names is rewritten, and the link stays a link.
TEST_F(FileFaultsTest, PathIsALinkToTheFile)
{
    const std::string expected = Rewritten(original_);
    const fs::path link = scratch_.path() / "link.gpx";
    fs::create_symlink(gpx_path(), link);
    const TCliOutcome outcome = RunOn(link.string());
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err.toStdString();
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), gpx_path());
    EXPECT_TRUE(SameBytes(ReadBytes(gpx_path()), expected));
    EXPECT_EQ(FolderEntries(gpx_folder()), std::vector<std::string>{"caches.gpx"});
}

// Paths that name no file to read. None of them may hang the run: a pipe would wait for a
// writer, a device would never end.
struct TUnopenablePath {
    const char* title;
    // Makes the path under `folder` and returns it.
    std::function<fs::path(const fs::path& folder)> make;
};

void PrintTo(const TUnopenablePath& c, std::ostream* out)
{
    *out << c.title;
}

const TUnopenablePath kUnopenablePaths[] = {
    {"Folder",
        [](const fs::path& folder) {
            fs::create_directory(folder / "folder.gpx");
            return folder / "folder.gpx";
        }},
    {"Pipe",
        [](const fs::path& folder) {
            ::mkfifo((folder / "pipe.gpx").c_str(), 0600);
            return folder / "pipe.gpx";
        }},
    {"LinkToAPipe",
        [](const fs::path& folder) {
            ::mkfifo((folder / "pipe").c_str(), 0600);
            fs::create_symlink(folder / "pipe", folder / "link.gpx");
            return folder / "link.gpx";
        }},
    {"DanglingLink",
        [](const fs::path& folder) {
            fs::create_symlink(folder / "nothing", folder / "dangling.gpx");
            return folder / "dangling.gpx";
        }},
    {"LinkLoop",
        [](const fs::path& folder) {
            fs::create_symlink(folder / "loop.gpx", folder / "loop.gpx");
            return folder / "loop.gpx";
        }},
    {"EndlessDevice", [](const fs::path&) { return fs::path("/dev/zero"); }},
};

class UnopenablePathTest : public FileFaultsTest, public testing::WithParamInterface<TUnopenablePath> { };

TEST_P(UnopenablePathTest, EndsWithTheMessageAtOnce)
{
    const fs::path folder = scratch_.path() / "odd";
    fs::create_directory(folder);
    const fs::path path = GetParam().make(folder);
    const std::vector<std::string> before = FolderEntries(folder);
    const fs::file_type kind = fs::symlink_status(path).type();

    ExpectStoppedWith(RunOn(path.string()), kUnableToOpen);
    EXPECT_EQ(FolderEntries(folder), before);
    EXPECT_EQ(fs::symlink_status(path).type(), kind);
    EXPECT_EQ(service_.RequestCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Paths, UnopenablePathTest, testing::ValuesIn(kUnopenablePaths),
    [](const testing::TestParamInfo<TUnopenablePath>& info) { return std::string(info.param.title); });

// The path is a link in a folder that someone else may change, and while the service is asked
// the link is pointed at another file of the user: the file that was read gets the ratings,
// and the other file stays as it was.
TEST_F(FileFaultsTest, LinkSwappedWhileTheServiceIsAsked)
{
    const std::string expected = Rewritten(original_);
    const fs::path shared = scratch_.path() / "shared";
    fs::create_directory(shared);
    const fs::path link = shared / "caches.gpx";
    fs::create_symlink(gpx_path(), link);
    const std::string other = scratch_ / "other.gpx";
    const std::string other_content = PocketQuery(20, 500);
    WriteBytes(other, other_content);

    const int first_request = service_.RequestCount();
    service_.onRequest = [&link, &other, first_request](const TRatingRequest& request) {
        if (request.index != first_request)
            return;
        fs::remove(link);
        fs::create_symlink(other, link);
    };
    const TCliOutcome outcome = RunOn(link.string());
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err.toStdString();
    EXPECT_TRUE(SameBytes(ReadBytes(other), other_content));
    EXPECT_TRUE(SameBytes(ReadBytes(gpx_path()), expected));
    EXPECT_EQ(fs::read_symlink(link), other);
    EXPECT_EQ(FolderEntries(gpx_folder()), std::vector<std::string>{"caches.gpx"});
}

// The path leads to the temporary copy itself, directly or through a link: writing the copy
// would empty the very file that is being read.
TEST_F(FileFaultsTest, PathThatIsTheTemporaryCopyItself)
{
    const fs::path private_folder = temporary_folder() / ("tavorine-" + UserTag());
    fs::create_directory(private_folder);
    fs::permissions(private_folder, fs::perms::owner_all);
    const fs::path copy = private_folder / "tav1.TMP";
    const fs::path link = gpx_folder() / "copy.gpx";
    fs::create_symlink(copy, link);
    for (const fs::path& path : {copy, link}) {
        SCOPED_TRACE(path.string());
        WriteBytes(copy.string(), original_);
        ExpectStoppedWith(RunOn(path.string()), "Failed to create temporary file");
        EXPECT_TRUE(SameBytes(ReadBytes(copy.string()), original_));
        EXPECT_EQ(FolderEntries(private_folder), std::vector<std::string>{"tav1.TMP"});
    }
}

// A run killed while it copied across file systems left its copy beside the file. The next run
// removes it, whether or not it needs such a copy itself.
TEST_F(FileFaultsTest, CopyLeftBesideTheFileByAKilledRunIsRemoved)
{
    const std::string expected = Rewritten(original_);
    const TShmFolder elsewhere;
    for (const bool other_file_system : {false, true}) {
        SCOPED_TRACE(other_file_system ? "temporary folder on another file system" : "on the same file system");
        if (other_file_system && (elsewhere.path.empty() || !OtherFileSystemAtShm(scratch_.path())))
            GTEST_SKIP() << "no second file system at /dev/shm";
        WriteBytes(gpx_path(), original_);
        // The fixed name of earlier versions, and the fresh name of a run.
        WriteBytes((gpx_folder() / ".caches.gpx.tavorine.TMP").string(), original_.substr(0, original_.size() / 3));
        WriteBytes((gpx_folder() / ".caches.gpx.tavorine-k3j9x2.TMP").string(), original_.substr(0, 1000));
        TCliRun run = Run(gpx_path());
        if (other_file_system)
            run.environment.insert(QStringLiteral("TMPDIR"), QString::fromStdString(elsewhere.path.string()));
        const TCliOutcome outcome = RunCli(run);
        EXPECT_EQ(outcome.exitCode, 0) << outcome.err.toStdString();
        EXPECT_TRUE(SameBytes(ReadBytes(gpx_path()), expected));
        EXPECT_EQ(FolderEntries(gpx_folder()), std::vector<std::string>{"caches.gpx"});
    }
}

// A copy beside the file that a running run holds locked is that run's: it stays, and this run
// makes a copy of its own name.
TEST_F(FileFaultsTest, CopyBesideTheFileInUseByAnotherRunIsLeftAlone)
{
    const TShmFolder elsewhere;
    if (elsewhere.path.empty() || !OtherFileSystemAtShm(scratch_.path()))
        GTEST_SKIP() << "no second file system at /dev/shm";
    const std::string expected = Rewritten(original_);
    const std::string beside = (gpx_folder() / ".caches.gpx.tavorine-a1b2c3.TMP").string();
    WriteBytes(beside, "the other run's copy");
    const int held = ::open(beside.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

    TCliRun run = Run(gpx_path());
    run.environment.insert(QStringLiteral("TMPDIR"), QString::fromStdString(elsewhere.path.string()));
    const TCliOutcome outcome = RunCli(run);
    ::close(held);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err.toStdString();
    EXPECT_EQ(ReadBytes(beside), "the other run's copy");
    EXPECT_TRUE(SameBytes(ReadBytes(gpx_path()), expected));
    EXPECT_EQ(FolderEntries(gpx_folder()), (std::vector<std::string>{".caches.gpx.tavorine-a1b2c3.TMP", "caches.gpx"}));
}

// In a folder that everyone may write (sticky, as /tmp is), a neighbour took the name that the
// copy beside the file once always had: a link, a file or a pipe of theirs, which the owner of
// the GPX file may not remove. The owner's rewrite across file systems still works, and the
// neighbour's things stay as they are, a stale-looking copy of theirs included.
struct TPlant {
    const char* title;
    std::function<void(const std::string& path)> make;
};

void PrintTo(const TPlant& c, std::ostream* out)
{
    *out << c.title;
}

const TPlant kPlants[] = {
    {"Link", [](const std::string& path) { fs::create_symlink("/etc/passwd", path); }},
    {"File", [](const std::string& path) { WriteBytes(path, "planted"); }},
    {"Pipe", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0); }},
};

class NeighbourPlantTest : public FileFaultsTest, public testing::WithParamInterface<TPlant> { };

TEST_P(NeighbourPlantTest, OwnersRewriteAcrossFileSystemsGoesOn)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can act as two users";
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr)
        GTEST_SKIP() << "there is no user \"nobody\" to run as";
    const TShmFolder elsewhere;
    if (elsewhere.path.empty() || !OtherFileSystemAtShm(scratch_.path()))
        GTEST_SKIP() << "no second file system at /dev/shm";
    const std::string expected = Rewritten(original_);
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    constexpr uid_t kNeighbour = 12345;

    fs::permissions(gpx_folder(), fs::perms::all | fs::perms::sticky_bit);
    ASSERT_EQ(::chown(gpx_path().c_str(), uid, gid), 0);
    fs::permissions(elsewhere.path, fs::perms::all | fs::perms::sticky_bit);
    fs::permissions(scratch_.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    for (const fs::path& folder : {work_folder(), temporary_folder()})
        ASSERT_EQ(::chown(folder.c_str(), uid, gid), 0);
    const std::string planted = (gpx_folder() / ".caches.gpx.tavorine.TMP").string();
    GetParam().make(planted);
    ASSERT_EQ(::lchown(planted.c_str(), kNeighbour, kNeighbour), 0);
    const std::string stale = (gpx_folder() / ".caches.gpx.tavorine-zz9zz9.TMP").string();
    WriteBytes(stale, "a neighbour's file");
    ASSERT_EQ(::chown(stale.c_str(), kNeighbour, kNeighbour), 0);
    const fs::file_type kind = fs::symlink_status(planted).type();

    TCliRun run = Run(gpx_path());
    run.environment.insert(QStringLiteral("TMPDIR"), QString::fromStdString(elsewhere.path.string()));
    run.asAnotherUser = true;
    run.inChild = [uid, gid] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
            ::_exit(125);
    };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("run " + std::to_string(round + 1));
        const TCliOutcome outcome = RunCli(run);
        ASSERT_NE(outcome.exitCode, 125) << "tavorine-cli cannot run as the user \"nobody\" here";
        EXPECT_FALSE(outcome.hung);
        EXPECT_EQ(outcome.exitCode, 0) << outcome.err.toStdString();
        EXPECT_EQ(Messages(outcome), TMessages{kUpdated});
        EXPECT_EQ(fs::symlink_status(planted).type(), kind);
        EXPECT_EQ(ReadBytes(stale), "a neighbour's file");
        EXPECT_EQ(FolderEntries(gpx_folder()),
            (std::vector<std::string>{".caches.gpx.tavorine-zz9zz9.TMP", ".caches.gpx.tavorine.TMP", "caches.gpx"}));
        if (round == 0)
            EXPECT_TRUE(SameBytes(ReadBytes(gpx_path()), expected));
    }
    struct stat info { };
    ASSERT_EQ(::stat(gpx_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, uid);
}

INSTANTIATE_TEST_SUITE_P(Planted, NeighbourPlantTest, testing::ValuesIn(kPlants),
    [](const testing::TestParamInfo<TPlant>& info) { return std::string(info.param.title); });

// The private folder was once left open to everyone, and a neighbour put a file of theirs, open
// to all, under the copy's name and kept it open. The run narrows the folder again and writes
// its copy into a new file of the user's own: the neighbour's file never becomes the GPX file,
// and what they write into it afterwards never reaches it.
TEST_F(FileFaultsTest, FilePlantedInTheOpenedPrivateFolderNeverBecomesTheGpxFile)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can act as two users";
    constexpr uid_t kNeighbour = 12345;
    const std::string expected = Rewritten(original_);
    struct stat before { };
    ASSERT_EQ(::stat(gpx_path().c_str(), &before), 0);
    const fs::path private_folder = temporary_folder() / ("tavorine-" + UserTag());
    fs::create_directory(private_folder);
    fs::permissions(private_folder, fs::perms::all);
    const std::string planted = (private_folder / "tav1.TMP").string();
    const int held = ::open(planted.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::fchmod(held, 0666), 0);
    ASSERT_EQ(::fchown(held, kNeighbour, kNeighbour), 0);
    struct stat plant { };
    ASSERT_EQ(::fstat(held, &plant), 0);

    const TCliOutcome outcome = RunOn(gpx_path());
    constexpr std::string_view kNeighboursWords = "the neighbour's words";
    const bool wrote = ::pwrite(held, kNeighboursWords.data(), kNeighboursWords.size(), 0)
        == static_cast<ssize_t>(kNeighboursWords.size());
    ::close(held);
    ASSERT_TRUE(wrote);

    EXPECT_EQ(outcome.exitCode, 0) << outcome.err.toStdString();
    EXPECT_EQ(Messages(outcome), TMessages{kUpdated});
    struct stat after { };
    ASSERT_EQ(::stat(gpx_path().c_str(), &after), 0);
    EXPECT_NE(after.st_ino, plant.st_ino);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
    EXPECT_TRUE(SameBytes(ReadBytes(gpx_path()), expected));
    EXPECT_EQ(ModeOf(private_folder.string()), 0700u);
    EXPECT_TRUE(FolderEntries(private_folder).empty());
}

// Another process of this user holds a lock on the private folder, for whatever reason of its
// own. Runs need no such lock: they go on as if it were not there.
TEST_F(FileFaultsTest, PrivateFolderLockedByAnotherProcess)
{
    const std::string expected = Rewritten(original_);
    const fs::path private_folder = temporary_folder() / ("tavorine-" + UserTag());
    const int held = ::open(private_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    const TCliOutcome outcome = RunOn(gpx_path());
    ::close(held);
    EXPECT_FALSE(outcome.hung) << "still running after " << kHangLimitMs << " ms";
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err.toStdString();
    EXPECT_TRUE(SameBytes(ReadBytes(gpx_path()), expected));
}

// The temporary copy is held locked by another run (here the test) for longer than anyone wants
// to wait: Ctrl-C ends the wait at once, as it ends the sending, and the file stays as it was.
TEST_F(FileFaultsTest, CtrlCEndsTheWaitForTheTemporaryCopy)
{
    const fs::path private_folder = temporary_folder() / ("tavorine-" + UserTag());
    fs::create_directory(private_folder);
    fs::permissions(private_folder, fs::perms::owner_all);
    const std::string copy = (private_folder / "tav1.TMP").string();
    WriteBytes(copy, "the other run's copy");
    const int held = ::open(copy.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

    TCliRun run = Run(gpx_path());
    QElapsedTimer waited;
    run.onOutputLine = [&waited](QProcess& process, const QByteArray& line) {
        if (line != "Status: Creating GPX File...")
            return;
        // Well into the wait, which looks again every few dozen milliseconds.
        QThread::msleep(500);
        waited.start();
        ::kill(static_cast<pid_t>(process.processId()), SIGINT);
    };
    const TCliOutcome outcome = RunCli(run);
    ::close(held);
    ASSERT_TRUE(waited.isValid());
    EXPECT_LT(waited.elapsed(), 5000) << "the wait went on after Ctrl-C";
    EXPECT_FALSE(outcome.hung);
    EXPECT_FALSE(outcome.killedBySignal);
    EXPECT_EQ(outcome.exitCode, kExitStopped);
    EXPECT_EQ(Messages(outcome), TMessages{}) << outcome.err.toStdString();
    EXPECT_TRUE(outcome.out.contains("Status: Cancelled...\n")) << outcome.out.toStdString();
    EXPECT_FALSE(outcome.out.contains("Status: Finished..."));
    ExpectOriginalAlone();
    EXPECT_EQ(ReadBytes(copy), "the other run's copy");
}

// An empty TMPDIR names no folder: the system's temporary folder is meant.
TEST_F(FileFaultsTest, EmptyTmpdirMeansTheSystemTemporaryFolder)
{
    const std::string expected = Rewritten(original_);
    TCliRun run = Run(gpx_path());
    run.environment.insert(QStringLiteral("TMPDIR"), QString());
    const TCliOutcome outcome = RunCli(run);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err.toStdString();
    EXPECT_EQ(Messages(outcome), TMessages{kUpdated});
    EXPECT_TRUE(SameBytes(ReadBytes(gpx_path()), expected));
}

// Someone took the name of this user's private folder first. The run works in a private folder
// of another name instead, leaves what it found there alone, and later runs keep to that one
// folder rather than making a new one each time.
struct THostileFolder {
    const char* title;
    bool needs_root;
    // Puts something at `folder`; `elsewhere` is a folder that the planter owns.
    std::function<void(const fs::path& folder, const fs::path& elsewhere)> plant;
};

void PrintTo(const THostileFolder& c, std::ostream* out)
{
    *out << c.title;
}

const THostileFolder kHostileFolders[] = {
    {"FolderOfAnotherUser", true,
        [](const fs::path& folder, const fs::path&) {
            fs::create_directory(folder);
            fs::permissions(folder, fs::perms::all);
            ASSERT_EQ(::chown(folder.c_str(), 12345, 12345), 0);
        }},
    {"LinkToAnotherFolder", false,
        [](const fs::path& folder, const fs::path& elsewhere) { fs::create_directory_symlink(elsewhere, folder); }},
    {"PlainFile", false, [](const fs::path& folder, const fs::path&) { WriteBytes(folder.string(), "planted"); }},
};

class HostilePrivateFolderTest : public FileFaultsTest, public testing::WithParamInterface<THostileFolder> { };

TEST_P(HostilePrivateFolderTest, RunUsesAPrivateFolderOfAnotherName)
{
    if (GetParam().needs_root && ::geteuid() != 0)
        GTEST_SKIP() << "only root can hand a folder to another user";
    const std::string expected = Rewritten(original_);
    const std::string name = "tavorine-" + UserTag();
    const fs::path planted = temporary_folder() / name;
    // The reference run made the folder; the planter is first this time.
    fs::remove_all(planted);
    const fs::path elsewhere = scratch_.path() / "elsewhere";
    fs::create_directory(elsewhere);
    GetParam().plant(planted, elsewhere);
    const fs::file_type kind = fs::symlink_status(planted).type();

    std::vector<std::string> entries_after_first;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("run " + std::to_string(round + 1));
        WriteBytes(gpx_path(), original_);
        const TCliOutcome outcome = RunOn(gpx_path());
        EXPECT_EQ(outcome.exitCode, 0) << outcome.err.toStdString();
        EXPECT_EQ(Messages(outcome), TMessages{kUpdated});
        EXPECT_TRUE(SameBytes(ReadBytes(gpx_path()), expected));

        EXPECT_EQ(fs::symlink_status(planted).type(), kind);
        EXPECT_TRUE(fs::is_empty(elsewhere));
        if (fs::is_directory(fs::symlink_status(planted))) {
            EXPECT_TRUE(fs::is_empty(planted));
        }
        const std::vector<std::string> entries = FolderEntries(temporary_folder());
        ASSERT_EQ(entries.size(), 2u) << "one private folder of another name besides the planted entry";
        const fs::path own = temporary_folder() / (entries[0] == name ? entries[1] : entries[0]);
        EXPECT_EQ(own.filename().string().rfind(name + "-", 0), 0u) << own;
        struct stat info { };
        ASSERT_EQ(::lstat(own.c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_uid, ::geteuid());
        EXPECT_EQ(info.st_mode & 07777, 0700u);
        if (round == 0)
            entries_after_first = entries;
        else
            EXPECT_EQ(entries, entries_after_first);
    }
}

INSTANTIATE_TEST_SUITE_P(Planted, HostilePrivateFolderTest, testing::ValuesIn(kHostileFolders),
    [](const testing::TestParamInfo<THostileFolder>& info) { return std::string(info.param.title); });

} // namespace

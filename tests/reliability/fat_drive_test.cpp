// A GPS device shows up as a FAT32 drive, and geocachers keep their GPX files on it
// (Garmin/GPX/). FAT32 stores no permission bits, owners or extended attributes, so setting
// them fails there; the rewrite must go on without them. The drive here is a FAT32 image
// mounted with fusefat, as an ordinary user's desktop would mount one.

#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/reliability/cli_run.h"
#include "tests/support/device_tree.h"
#include "tests/support/file_contents.h"
#include "tests/support/ggz_check.h"
#include "tests/support/gpx_builder.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/scripted_rating_service.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct TToolResult {
    bool ok = false;
    std::string output;
};

TToolResult Tool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    const bool finished = process.waitForFinished(60000);
    TToolResult result;
    result.output = process.readAll().toStdString();
    result.ok = finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (process.error() == QProcess::FailedToStart)
        result.output = program.toStdString() + " cannot be started";
    return result;
}

constexpr int kClusterSize = 512;

// A FAT32 image in `folder`, mounted at `folder`/drive for the object's lifetime.
class TFatDrive {
public:
    explicit TFatDrive(const fs::path& folder) : image_(folder / "drive.img"), mountPoint_(folder / "drive")
    {
        fs::create_directories(mountPoint_);
        {
            std::ofstream image(image_, std::ios::binary);
        }
        fs::resize_file(image_, std::uintmax_t{48} << 20);
        // One sector of 512 bytes to a cluster, as mkfs.vfat gives a drive this small anyway: the
        // free space is counted in clusters of that size.
        const TToolResult made = Tool(QStringLiteral("mkfs.vfat"),
            {QStringLiteral("-F"), QStringLiteral("32"), QStringLiteral("-S"), QString::number(kClusterSize),
                QStringLiteral("-s"), QStringLiteral("1"), QString::fromStdString(image_)});
        if (!made.ok) {
            problem_ = "mkfs.vfat failed (dosfstools missing?): " + made.output;
            return;
        }
        // rw+ asks fusefat for writing; without it the drive is mounted read-only.
        const TToolResult mounted = Tool(QStringLiteral("fusefat"),
            {QStringLiteral("-o"), QStringLiteral("rw+"), QString::fromStdString(image_),
                QString::fromStdString(mountPoint_)});
        struct stat drive {
        }, around{};
        mounted_ = mounted.ok && ::stat(mountPoint_.c_str(), &drive) == 0 && ::stat(folder.c_str(), &around) == 0
            && drive.st_dev != around.st_dev;
        if (!mounted_)
            problem_ = "fusefat did not mount the image: " + mounted.output;
    }
    ~TFatDrive()
    {
        if (mounted_
            && !Tool(QStringLiteral("fusermount"), {QStringLiteral("-u"), QString::fromStdString(mountPoint_)}).ok)
            Tool(QStringLiteral("fusermount"),
                {QStringLiteral("-u"), QStringLiteral("-z"), QString::fromStdString(mountPoint_)});
    }
    TFatDrive(const TFatDrive&) = delete;
    TFatDrive& operator=(const TFatDrive&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& problem() const { return problem_; }
    const fs::path& path() const { return mountPoint_; }

private:
    fs::path image_;
    fs::path mountPoint_;
    bool mounted_ = false;
    std::string problem_;
};

bool FuseAvailable()
{
    const int fd = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

class FatDriveTest : public testing::Test {
protected:
    // The temporary folder is the test's own on the ordinary disk unless `temporary` names another.
    TCliOutcome RunOn(const fs::path& path, const fs::path& temporary = {})
    {
        TCliRun run;
        run.arguments = {QStringLiteral("--beginning"), QString::fromStdString(path.string())};
        run.environment = CliEnvironment(
            service_.Url(), QString::fromStdString((temporary.empty() ? scratch_.path() / "tmp" : temporary).string()));
        run.hangLimitMs = 60000;
        return RunCli(run);
    }

    TScratchFolder scratch_;
    TScriptedRatingService service_;
};

// The device as it is plugged in: its root on the FAT32 drive, with the files of Garmin/GPX and
// Garmin/GGZ in one run. Each file must become what the same run makes of it on the ordinary disk, and the
// folder must hold nothing new.
TEST_F(FatDriveTest, DevicesRootOnAFat32DriveIsRatedInOneRun)
{
    if (!FuseAvailable())
        GTEST_SKIP() << "FUSE is not available here (/dev/fuse cannot be opened), so no FAT32 drive can be mounted";
    fs::create_directories(scratch_.path() / "tmp");
    const TDeviceTree reference = MakeDeviceTree(scratch_.path() / "reference");
    const TCliOutcome referenceRun = RunOn(reference.root);
    ASSERT_EQ(referenceRun.exitCode, 0) << referenceRun.err.toStdString();

    const TFatDrive drive(scratch_.path());
    ASSERT_TRUE(drive.mounted()) << drive.problem();
    const TDeviceTree device = MakeDeviceTree(drive.path());
    const std::vector<std::string> before = FolderEntries(device.root / "Garmin" / "GPX");
    const std::string track = ReadBytes(device.track);

    const TCliOutcome outcome = RunOn(device.root);

    EXPECT_EQ(outcome.exitCode, 0) << outcome.err.toStdString();
    for (std::size_t i = 0; i < device.rated.size(); ++i)
        EXPECT_TRUE(SameBytes(ReadBytes(device.rated[i]), ReadBytes(reference.rated[i]))) << device.rated[i];
    EXPECT_TRUE(SameBytes(ReadBytes(device.ggz), ReadBytes(reference.ggz)));
    EXPECT_EQ(GgzProblem(ReadBytes(device.ggz)), "");
    EXPECT_EQ(ReadBytes(device.track), track);
    EXPECT_EQ(FolderEntries(device.root / "Garmin" / "GPX"), before);
    EXPECT_EQ(FolderEntries(device.root / "Garmin" / "GGZ"), std::vector<std::string>{"geocaches.ggz"});
}

TEST_F(FatDriveTest, GpxFileOnAFat32DriveIsRated)
{
    if (!FuseAvailable())
        GTEST_SKIP() << "FUSE is not available here (/dev/fuse cannot be opened), so no FAT32 drive can be mounted";
    fs::create_directories(scratch_.path() / "tmp");
    const std::string original = PocketQuery(200, 2000);

    // The same file rated on the ordinary disk: what the drive's copy must become.
    const fs::path reference = scratch_.path() / "reference.gpx";
    WriteBytes(reference.string(), original);

    const TFatDrive drive(scratch_.path());
    ASSERT_TRUE(drive.mounted()) << drive.problem();
    const fs::path folder = drive.path() / "Garmin" / "GPX";
    fs::create_directories(folder);
    const fs::path gpx = folder / "caches.gpx";
    WriteBytes(gpx.string(), original);

    // A second run rates the rated file once more, and finds the drive as the first left it.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("run " + std::to_string(round));
        ASSERT_EQ(RunOn(reference).exitCode, 0);
        const TCliOutcome outcome = RunOn(gpx);
        EXPECT_EQ(outcome.exitCode, 0) << outcome.err.toStdString();
        EXPECT_EQ(Messages(outcome), std::vector<std::string>{"GPX File updated with ratings"});
        EXPECT_TRUE(SameBytes(ReadBytes(gpx.string()), ReadBytes(reference.string())));
        EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"caches.gpx"});
    }
}

// Fills the drive with the file `path`, written until the drive takes no more; its size then.
std::uintmax_t FillDrive(const fs::path& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return 0;
    // Large pieces first, then clusters, so that the last cluster is taken too.
    for (const std::size_t piece : {std::size_t{1} << 20, std::size_t{kClusterSize}}) {
        const std::string block(piece, 'f');
        while (::write(fd, block.data(), block.size()) == static_cast<ssize_t>(block.size())) {
        }
    }
    ::close(fd);
    // What the drive really holds: a short write may have taken more than it said, or less.
    const std::uintmax_t size = fs::file_size(path);
    // fusefat refuses to "resize" a file to the size it has.
    if (size % kClusterSize != 0)
        fs::resize_file(path, size / kClusterSize * kClusterSize);
    return fs::file_size(path);
}

// Where the run keeps its temporary folder: on the ordinary disk, so that the copy that takes
// the file's place is written beside it, or on the drive itself.
enum class TCopyPlace { BesideTheFile, TemporaryFolderOnTheDrive };

class NearlyFullFatDriveTest : public FatDriveTest, public testing::WithParamInterface<TCopyPlace> { };

// A drive too full for the new file takes part of a write, then "takes" another without storing
// it, and flushes without a complaint. Around the new file's size, every run either puts the
// whole new file in place, or stops with the full disk and leaves the file as it was.
TEST_P(NearlyFullFatDriveTest, NeverCutsTheFile)
{
    if (!FuseAvailable())
        GTEST_SKIP() << "FUSE is not available here (/dev/fuse cannot be opened), so no FAT32 drive can be mounted";
    fs::create_directories(scratch_.path() / "tmp");
    const std::string original = PocketQuery(200, 2000);
    const fs::path reference = scratch_.path() / "reference.gpx";
    WriteBytes(reference.string(), original);
    ASSERT_EQ(RunOn(reference).exitCode, 0);
    const std::string rated = ReadBytes(reference.string());
    const std::uintmax_t rated_clusters = (rated.size() + kClusterSize - 1) / kClusterSize;

    const TFatDrive drive(scratch_.path());
    ASSERT_TRUE(drive.mounted()) << drive.problem();
    const fs::path folder = drive.path() / "Garmin" / "GPX";
    fs::create_directories(folder);
    const fs::path gpx = folder / "caches.gpx";
    fs::path temporary;
    if (GetParam() == TCopyPlace::TemporaryFolderOnTheDrive) {
        temporary = drive.path() / "tmp";
        fs::create_directories(temporary);
        // A first run makes the private folder there, which then takes no room of the sweep.
        WriteBytes(gpx.string(), original);
        ASSERT_EQ(RunOn(gpx, temporary).exitCode, 0);
        fs::remove(gpx);
    }
    WriteBytes(gpx.string(), original);
    const fs::path filler = drive.path() / "filler.bin";
    const std::uintmax_t full = FillDrive(filler);
    ASSERT_GT(full, rated_clusters * kClusterSize);

    int updated = 0;
    int stopped = 0;
    // From a few clusters short of the new file to some more than it and the replies need, the
    // filler only ever shrinking, since a FAT drive grows no file without writing it.
    for (std::uintmax_t free = rated_clusters - 3; free <= rated_clusters + 8; ++free) {
        SCOPED_TRACE(
            "free clusters: " + std::to_string(free) + ", the new file takes " + std::to_string(rated_clusters));
        // The drive as it was filled: the file as it was, and room for `free` clusters more.
        if (ReadBytes(gpx.string()) != original) {
            fs::remove(gpx);
            WriteBytes(gpx.string(), original);
        }
        fs::resize_file(filler, full - free * kClusterSize);
        const TCliOutcome outcome = RunOn(gpx, temporary);
        const std::string now = ReadBytes(gpx.string());
        if (outcome.exitCode == 0) {
            ++updated;
            EXPECT_EQ(Messages(outcome), std::vector<std::string>{"GPX File updated with ratings"});
            EXPECT_TRUE(SameBytes(now, rated));
        } else {
            ++stopped;
            const std::vector<std::string> messages = Messages(outcome);
            ASSERT_FALSE(messages.empty()) << outcome.err.toStdString();
            EXPECT_EQ(messages.front(), "Failed to write temporary file") << outcome.err.toStdString();
            EXPECT_NE(outcome.err.indexOf("No space left on device"), -1) << outcome.err.toStdString();
            EXPECT_TRUE(SameBytes(now, original));
        }
        EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"caches.gpx"});
    }
    EXPECT_GT(stopped, 0) << "no run found the drive too full";
    EXPECT_GT(updated, 0) << "no run found room enough";
}

INSTANTIATE_TEST_SUITE_P(Places, NearlyFullFatDriveTest,
    testing::Values(TCopyPlace::BesideTheFile, TCopyPlace::TemporaryFolderOnTheDrive),
    [](const testing::TestParamInfo<TCopyPlace>& info) {
        return info.param == TCopyPlace::BesideTheFile ? std::string("BesideTheFile")
                                                       : std::string("TemporaryFolderOnTheDrive");
    });

} // namespace

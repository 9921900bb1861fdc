// Which files a run over several paths rates: the paths as given, a folder's files in name
// order, and a device's own two folders.
#include "core/rated/device_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "core/platform/file_layer.h"
#include "tests/support/file_contents.h"
#include "tests/support/scratch_folder.h"

namespace fs = std::filesystem;

// Names the file and the reason, instead of the bytes of the object.
void PrintTo(const TDeviceFile& file, std::ostream* out)
{
    *out << file.path << (file.unlistedReason.empty() ? "" : " (" + file.unlistedReason + ")");
}

namespace {

class DeviceFilesTest : public testing::Test {
protected:
    // Makes the file `name` (with its folders) under the scratch folder and gives its path.
    std::string Make(const std::string& name)
    {
        const fs::path path = PathFromUtf8(At(name));
        fs::create_directories(path.parent_path());
        WriteBytes(path, "<gpx/>\n");
        return Utf8FromPath(path);
    }
    std::string Folder(const std::string& name)
    {
        fs::create_directories(PathFromUtf8(At(name)));
        return At(name);
    }
    // The path as the system writes it, with its own separators.
    std::string At(const std::string& name) const
    {
        return Utf8FromPath((scratch.path() / PathFromUtf8(name)).make_preferred());
    }
    std::vector<TDeviceFile> Files(const std::vector<std::string>& names) const
    {
        std::vector<TDeviceFile> files;
        for (const std::string& name : names)
            files.push_back(TDeviceFile{At(name), {}});
        return files;
    }

    TScratchFolder scratch;
};

TEST_F(DeviceFilesTest, FilesStayAsGivenAndInTheirOrder)
{
    const std::string second = Make("b.gpx");
    const std::string first = Make("a.zip");
    // A file of any name is the user's to name: the run says what it finds in it.
    const std::string notes = Make("notes.txt");
    const std::string missing = At("missing.gpx");
    EXPECT_EQ(DeviceFiles({second, first, notes, missing, ""}),
        (std::vector<TDeviceFile>{{second, {}}, {first, {}}, {notes, {}}, {missing, {}}, {"", {}}}));
}

TEST_F(DeviceFilesTest, AFolderGivesItsRatedFilesInNameOrderAndNotItsSubfolders)
{
    Make("queries/b.GPX");
    Make("queries/a.zip");
    Make("queries/c.ggz");
    Make("queries/readme.txt");
    Make("queries/older/d.gpx");
    Folder("queries/e.gpx");
    EXPECT_EQ(DeviceFiles({At("queries")}), Files({"queries/a.zip", "queries/b.GPX", "queries/c.ggz"}));
}

TEST_F(DeviceFilesTest, ADevicesRootGivesItsGpxThenItsGgzFolder)
{
    Make("GARMIN/Garmin/GGZ/all.ggz");
    Make("GARMIN/Garmin/GPX/2.gpx");
    Make("GARMIN/Garmin/GPX/1.gpx");
    Make("GARMIN/Garmin/GPX/Current/Current.gpx");
    Make("GARMIN/Garmin/GPX/Archive/1.gpx");
    Make("GARMIN/Garmin/Profiles/x.gpx");
    // The device's root holds no file of its own that a run rates.
    Make("GARMIN/elsewhere.gpx");
    EXPECT_EQ(DeviceFiles({At("GARMIN")}),
        Files({"GARMIN/Garmin/GPX/1.gpx", "GARMIN/Garmin/GPX/2.gpx", "GARMIN/Garmin/GGZ/all.ggz"}));
}

// A FAT drive written by another system may spell the folders in capitals, and a device may
// have only one of the two.
TEST_F(DeviceFilesTest, ADevicesFoldersAreFoundInAnyCaseAndEitherAlone)
{
    Make("copy/GARMIN/gpx/pq.gpx");
    Folder("empty/Garmin/GGZ");
    Make("empty/top.gpx");
    EXPECT_EQ(DeviceFiles({At("copy"), At("empty")}), Files({"copy/GARMIN/gpx/pq.gpx"}));
}

TEST_F(DeviceFilesTest, AFolderWithoutRatedFilesGivesNone)
{
    Folder("nothing");
    Make("other/readme.txt");
    EXPECT_TRUE(DeviceFiles({At("nothing"), At("other")}).empty());
}

// A second rewrite of one file would give its caches a second rating.
TEST_F(DeviceFilesTest, AFileReachedTwiceIsRatedOnceWhereItCameFirst)
{
    Make("dev/Garmin/GPX/a.gpx");
    Make("dev/Garmin/GPX/b.gpx");
    const std::string b = At("dev/Garmin/GPX/b.gpx");
    const std::string roundabout = At("dev/Garmin/GPX/../GPX/b.gpx");
    const std::vector<TDeviceFile> files = DeviceFiles({b, At("dev"), roundabout});
    EXPECT_EQ(files, (std::vector<TDeviceFile>{{b, {}}, {At("dev/Garmin/GPX/a.gpx"), {}}}));
}

#ifndef _WIN32
// A link in a folder may point anywhere; the user named the folder, not the link's target.
TEST_F(DeviceFilesTest, LinksInAFolderAreLeftOut)
{
    const std::string elsewhere = Make("elsewhere/precious.gpx");
    Make("queries/a.gpx");
    fs::create_symlink(elsewhere, At("queries/b.gpx"));
    EXPECT_EQ(DeviceFiles({At("queries")}), Files({"queries/a.gpx"}));
}

TEST_F(DeviceFilesTest, AFolderThatCannotBeListedIsReportedAndTheOthersGoOn)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root lists every folder";
    Make("locked/a.gpx");
    Make("open/b.gpx");
    fs::permissions(At("locked"), fs::perms::owner_write | fs::perms::owner_exec);
    const std::vector<TDeviceFile> files = DeviceFiles({At("locked"), At("open")});
    fs::permissions(At("locked"), fs::perms::owner_all);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].path, At("locked"));
    EXPECT_EQ(files[0].unlistedReason, "Permission denied");
    EXPECT_EQ(files[1], (TDeviceFile{At("open/b.gpx"), {}}));
}
#endif

struct TNameCase {
    const char* name;
    bool rated;
};

class RatedFileNameTest : public testing::TestWithParam<TNameCase> { };

TEST_P(RatedFileNameTest, TellsTheNamesAFolderGives)
{
    EXPECT_EQ(IsRatedFileName(GetParam().name), GetParam().rated);
}

INSTANTIATE_TEST_SUITE_P(Names, RatedFileNameTest,
    testing::Values(TNameCase{"pq.gpx", true}, TNameCase{"PQ.GPX", true}, TNameCase{"1234567.zip", true},
        TNameCase{"all.Ggz", true}, TNameCase{".gpx", false}, TNameCase{"gpx", false}, TNameCase{"pq.gpx.bak", false},
        TNameCase{"pq.gpxx", false}, TNameCase{"notes.txt", false}, TNameCase{"", false}),
    [](const testing::TestParamInfo<TNameCase>& info) { return "case" + std::to_string(info.index); });

} // namespace

// What a GPX file carries besides its content must survive its rewrite: the rewritten copy
// takes the file's place, so the copy has to be given the file's owner, group, permission bits,
// ACL entries and extended attributes first. Checked with the copy renamed from the temporary
// folder and with the copy made beside the file (temporary folder on another file system).

#include <QProcess>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/reliability/cli_run.h"
#include "tests/support/file_contents.h"
#include "tests/support/gpx_builder.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/scripted_rating_service.h"

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Everything of a file that the rewrite must keep, as the test can read it.
struct TCarried {
    unsigned owner = 0;
    unsigned group = 0;
    unsigned mode = 0;
    std::map<std::string, std::string> attributes;

    bool operator==(const TCarried&) const = default;
};

std::ostream& operator<<(std::ostream& out, const TCarried& c)
{
    out << "owner " << c.owner << ", group " << c.group << ", mode " << std::oct << c.mode << std::dec;
    for (const auto& [name, value] : c.attributes)
        out << ", " << name << " (" << value.size() << " bytes)";
    return out;
}

TCarried CarriedBy(const std::string& path)
{
    TCarried carried;
    struct stat info { };
    if (::lstat(path.c_str(), &info) != 0)
        throw std::runtime_error("cannot stat " + path);
    carried.owner = info.st_uid;
    carried.group = info.st_gid;
    carried.mode = info.st_mode & 07777;
    std::string names(65536, '\0');
    const ssize_t length = ::llistxattr(path.c_str(), names.data(), names.size());
    for (std::size_t at = 0; length > 0 && at < static_cast<std::size_t>(length);) {
        const std::string name(names.c_str() + at);
        at += name.size() + 1;
        std::string value(65536, '\0');
        const ssize_t size = ::lgetxattr(path.c_str(), name.c_str(), value.data(), value.size());
        if (size >= 0)
            carried.attributes[name] = value.substr(0, static_cast<std::size_t>(size));
    }
    return carried;
}

bool Tool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Where the temporary copy is made: beside the GPX file on its file system, or on another one.
struct TCopyRoute {
    const char* title;
    bool other_file_system;
};

void PrintTo(const TCopyRoute& c, std::ostream* out)
{
    *out << c.title;
}

class FileAttributesTest : public testing::TestWithParam<TCopyRoute> {
protected:
    FileAttributesTest()
    {
        fs::create_directories(gpx_folder());
        fs::create_directories(scratch_.path() / "tmp");
        WriteBytes(gpx_path(), PocketQuery(50, 1000));
        char pattern[] = "/dev/shm/tavorine-attributes-XXXXXX";
        if (::mkdtemp(pattern) != nullptr)
            shm_ = pattern;
    }
    ~FileAttributesTest() override
    {
        std::error_code ignored;
        if (!shm_.empty())
            fs::remove_all(shm_, ignored);
    }

    void SetUp() override
    {
        if (!GetParam().other_file_system)
            return;
        struct stat shm {
        }, here{};
        if (shm_.empty() || ::stat(shm_.c_str(), &shm) != 0 || ::stat(scratch_.path().c_str(), &here) != 0
            || shm.st_dev == here.st_dev)
            GTEST_SKIP() << "no second file system at /dev/shm";
    }

    fs::path gpx_folder() const { return scratch_.path() / "gpx"; }
    std::string gpx_path() const { return (gpx_folder() / "caches.gpx").string(); }

    // Runs tavorine-cli on the file and checks that it was rated and nothing stayed beside it.
    void RunAndExpectRated()
    {
        const fs::path temporary = GetParam().other_file_system ? shm_ : scratch_.path() / "tmp";
        TCliRun run;
        run.arguments = {QStringLiteral("--beginning"), QString::fromStdString(gpx_path())};
        run.environment = CliEnvironment(service_.Url(), QString::fromStdString(temporary.string()));
        run.hangLimitMs = 30000;
        const TCliOutcome outcome = RunCli(run);
        EXPECT_EQ(outcome.exitCode, 0) << outcome.err.toStdString();
        EXPECT_EQ(Messages(outcome), std::vector<std::string>{"GPX File updated with ratings"});
        EXPECT_NE(ReadBytes(gpx_path()).find("<desc>(3.5) Cache 1 by Finder"), std::string::npos);
        std::vector<std::string> entries;
        for (const auto& entry : fs::directory_iterator(gpx_folder()))
            entries.push_back(entry.path().filename().string());
        EXPECT_EQ(entries, std::vector<std::string>{"caches.gpx"});
    }

    TScratchFolder scratch_;
    TScriptedRatingService service_;
    fs::path shm_;
};

TEST_P(FileAttributesTest, AclEntriesAndExtendedAttributesAreKept)
{
    fs::permissions(gpx_path(), static_cast<fs::perms>(0640));
    if (!Tool(QStringLiteral("setfacl"),
            {QStringLiteral("-m"), QStringLiteral("u:4321:rw-"), QString::fromStdString(gpx_path())}))
        GTEST_SKIP() << "the scratch folder's file system takes no ACL entries";
    if (!Tool(QStringLiteral("setfattr"),
            {QStringLiteral("-n"), QStringLiteral("user.origin"), QStringLiteral("-v"), QStringLiteral("Garmin export"),
                QString::fromStdString(gpx_path())}))
        GTEST_SKIP() << "the scratch folder's file system takes no extended attributes";
    const TCarried before = CarriedBy(gpx_path());
    ASSERT_EQ(before.attributes.count("system.posix_acl_access"), 1u);
    ASSERT_EQ(before.attributes.count("user.origin"), 1u);

    RunAndExpectRated();
    EXPECT_EQ(CarriedBy(gpx_path()), before);
}

// Root rewrites a file of another user: it must stay that user's, or its owner may no longer
// read it.
TEST_P(FileAttributesTest, OwnerAndGroupAreKept)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can hand a file to another user";
    ASSERT_EQ(::chown(gpx_path().c_str(), 12345, 23456), 0);
    fs::permissions(gpx_path(), static_cast<fs::perms>(0600));
    const TCarried before = CarriedBy(gpx_path());

    RunAndExpectRated();
    EXPECT_EQ(CarriedBy(gpx_path()), before);
}

// In a folder with the set-group-ID bit a new file takes the folder's group; the rewritten file
// must keep the group the file had.
TEST_P(FileAttributesTest, GroupIsKeptInASetgidFolder)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give the file a group of its choice";
    ASSERT_EQ(::chown(gpx_folder().c_str(), 0, 3456), 0);
    ASSERT_EQ(::chmod(gpx_folder().c_str(), 02775), 0);
    ASSERT_EQ(::chown(gpx_path().c_str(), 0, 4567), 0);
    const TCarried before = CarriedBy(gpx_path());

    RunAndExpectRated();
    EXPECT_EQ(CarriedBy(gpx_path()), before);
}

const TCopyRoute kCopyRoutes[] = {{"SameFileSystem", false}, {"OtherFileSystem", true}};

INSTANTIATE_TEST_SUITE_P(Routes, FileAttributesTest, testing::ValuesIn(kCopyRoutes),
    [](const testing::TestParamInfo<TCopyRoute>& info) { return std::string(info.param.title); });

} // namespace

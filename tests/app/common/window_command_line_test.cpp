// What the windows take from their command line and from a drop: the file or folder that goes
// into the path box, and what is none.
#include "app/common/dropped_file.h"
#include "app/common/window_command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Checks how a path is picked from two sources, the arguments of a command line and the names in a
// drop. Each source has its own table and test: one compares the file and the two flags that
// ParseWindowCommandLine returns, the other the answer and path from DroppedPath. The drop test
// passes in its own folder functions, which work on the text of a path alone, so the paths in the
// table need not exist.
struct TLineCase {
    const char* label;
    std::vector<std::string> arguments;
    // Holds nullopt when no argument counts as a file.
    std::optional<std::string> file;
    bool help;
    bool version;
};

std::ostream& operator<<(std::ostream& out, const TLineCase& c)
{
    return out << c.label;
}

class WindowCommandLineTest : public testing::TestWithParam<TLineCase> { };

TEST_P(WindowCommandLineTest, FindsTheFileAndTheQuestions)
{
    const TLineCase& c = GetParam();
    const TWindowCommandLine line = ParseWindowCommandLine(c.arguments);
    EXPECT_EQ(line.file, c.file);
    EXPECT_EQ(line.help, c.help);
    EXPECT_EQ(line.version, c.version);
}

// An argument with a leading dash is passed over as an option, so "-reverse", "a.gpx" gives a.gpx.
// After "--" everything is a name, so "--help" there is the file and the help flag stays false.
// The escape \xe9 ends at the dot, which is no hex digit. Test names cannot hold the labels'
// spaces and punctuation, so the cases are named by index.
INSTANTIATE_TEST_SUITE_P(Lines, WindowCommandLineTest,
    testing::Values(TLineCase{"nothing", {}, std::nullopt, false, false},
        TLineCase{"a file manager's file", {"/home/me/GC 1234567.zip"}, "/home/me/GC 1234567.zip", false, false},
        TLineCase{"a relative name, kept as given", {"caches.gpx"}, "caches.gpx", false, false},
        TLineCase{"a device's folder", {"/media/GARMIN"}, "/media/GARMIN", false, false},
        TLineCase{"the first of two files", {"a.gpx", "b.gpx"}, "a.gpx", false, false},
        TLineCase{"an option of someone else's first", {"-reverse", "a.gpx"}, "a.gpx", false, false},
        TLineCase{"only options", {"--sync", "-x"}, std::nullopt, false, false},
        TLineCase{"a dash-named file after --", {"--", "-odd.gpx"}, "-odd.gpx", false, false},
        TLineCase{"--help after -- is a file", {"--", "--help"}, "--help", false, false},
        TLineCase{"a lone dash is a name", {"-"}, "-", false, false},
        TLineCase{"an empty argument is none", {"", "a.gpx"}, "a.gpx", false, false},
        TLineCase{"help", {"--help"}, std::nullopt, true, false},
        TLineCase{"short help", {"-h"}, std::nullopt, true, false},
        TLineCase{"version beside a file", {"a.gpx", "--version"}, "a.gpx", false, true},
        TLineCase{"bytes that are no UTF-8", {"caf\xe9.gpx"}, "caf\xe9.gpx", false, false}),
    [](const testing::TestParamInfo<TLineCase>& info) { return "case" + std::to_string(info.index); });

struct TDropCase {
    const char* label;
    std::vector<std::string> dropped;
    TDropAnswer answer;
    // Empty unless the answer is Taken.
    std::string taken;
};

std::ostream& operator<<(std::ostream& out, const TDropCase& c)
{
    return out << c.label;
}

class DroppedPathTest : public testing::TestWithParam<TDropCase> { };

TEST_P(DroppedPathTest, TakesOnePathThatMeansAllOfTheDrop)
{
    const TDropCase& c = GetParam();
    // A final slash marks a folder here. back() needs a string that is not empty, so DroppedPath
    // has to sort out empty names before it asks.
    const auto isFolder = [](const std::string& path) { return path.back() == '/'; };
    // Cuts at the last slash and drops it: "/tmp/pq/a.gpx" gives "/tmp/pq".
    const auto folderOf = [](const std::string& path) { return path.substr(0, path.find_last_of('/')); };
    const TDroppedPath<std::string> drop = DroppedPath(c.dropped, isFolder, folderOf);
    EXPECT_EQ(drop.answer, c.answer);
    EXPECT_EQ(drop.path, c.taken);
}

// Files of one folder stand for that folder, without a final slash, while a folder dropped alone
// comes back exactly as given. A folder with anything beside it is refused, as are files of
// different folders, even if two of them share one. One empty name makes the whole drop ignored,
// not just that name.
INSTANTIATE_TEST_SUITE_P(Drops, DroppedPathTest,
    testing::Values(TDropCase{"one file", {"/tmp/1234567.zip"}, TDropAnswer::Taken, "/tmp/1234567.zip"},
        TDropCase{"nothing", {}, TDropAnswer::Ignored, ""},
        TDropCase{"two files of one folder", {"/tmp/pq/a.gpx", "/tmp/pq/b.zip"}, TDropAnswer::Taken, "/tmp/pq"},
        TDropCase{
            "files of two folders", {"/tmp/pq/a.gpx", "/tmp/old/b.gpx", "/tmp/pq/c.gpx"}, TDropAnswer::Refused, ""},
        TDropCase{"a folder", {"/media/GARMIN/"}, TDropAnswer::Taken, "/media/GARMIN/"},
        TDropCase{"a folder beside a file", {"/tmp/pq/a.gpx", "/tmp/pq/older/"}, TDropAnswer::Refused, ""},
        TDropCase{"two folders", {"/tmp/pq/", "/tmp/old/"}, TDropAnswer::Refused, ""},
        TDropCase{"an empty name", {""}, TDropAnswer::Ignored, ""},
        TDropCase{"an empty name among files", {"/tmp/pq/a.gpx", ""}, TDropAnswer::Ignored, ""}),
    [](const testing::TestParamInfo<TDropCase>& info) { return "case" + std::to_string(info.index); });

} // namespace

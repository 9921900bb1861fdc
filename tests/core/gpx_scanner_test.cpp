/*
 * Checks how LoadGpx turns the bytes of a GPX file into a list of waypoint names, using real files
 * in a scratch folder. The table-driven cases go through Scan, which writes the bytes, loads them
 * and hands back the names in file order for comparison. Two further tests load into a list that
 * already has content: a file that cannot be opened leaves names and ratings in place and gives
 * one warning, while a successful load replaces them.
 */
#include <map>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "core/waypoints.h"
#ifdef _WIN32
#include "core/platform/win32/win32_file.h"
#endif
#include "tests/support/file_contents.h"
#include "tests/support/recording_messenger.h"
#include "tests/support/scratch_folder.h"

using namespace std::string_literals;

namespace {

// Names in file order (the list holds them newest first).
std::vector<std::string> NamesInFileOrder(const TWaypoints& list)
{
    std::vector<std::string> names;
    // Inserting each name at the front undoes the list's order: nodes GC2, GC1 come out as GC1,
    // GC2.
    for (const TWaypoint* node = list.head(); node != nullptr; node = node->next)
        names.emplace(names.begin(), node->name);
    return names;
}

std::vector<std::string> Scan(const std::string& bytes)
{
    TScratchFolder folder;
    WriteBytes(folder / "in.gpx", bytes);
    TWaypoints list;
    TRecordingMessenger messenger;
    list.LoadGpx(folder / "in.gpx", messenger);
    // Holds for every case of the table, so input that yields no name must also load without a
    // message.
    EXPECT_TRUE(messenger.messages.empty());
    return NamesInFileOrder(list);
}

struct TScanCase {
    const char* title;
    // Carries its own length, so a case can hold a NUL and the bytes after it.
    std::string bytes;
    std::vector<std::string> names;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TScanCase; a failure then shows the title instead of a dump of the object.
void PrintTo(const TScanCase& c, std::ostream* out)
{
    *out << c.title;
}

class GpxScannerTest : public testing::TestWithParam<TScanCase> { };

TEST_P(GpxScannerTest, CollectsWaypointNames)
{
    EXPECT_EQ(Scan(GetParam().bytes), GetParam().names);
}

const std::string kLong(30000, 'x');

// Titles become part of the test names, so they must be unique and free of spaces and punctuation.
// The two long-line cases differ by nine filler characters: after 19999 the whole name lies in the
// second piece, while after 19990 the first piece still takes the opening tag and GC4 (6 + 3
// characters), which parts the name from its closing tag.
INSTANTIATE_TEST_SUITE_P(Cases, GpxScannerTest,
    testing::Values(TScanCase{"HeaderNameIsNotCollected",
                        "<gpx>\r\n  <name>Pocket Query</name>\r\n  <wpt lat=\"1\" lon=\"2\">\r\n    "
                        "<name>GC1</name>\r\n  </wpt>\r\n",
                        {"GC1"}},
        TScanCase{"UsualWaypointGivesOneName",
            "<wpt>\n<time>t</time>\n<name>GC12AB</name>\n<desc>Old Mill</desc>\n<groundspeak:name>Old "
            "Mill</groundspeak:name>\n</wpt>\n",
            {"GC12AB"}},
        TScanCase{"WaypointOnOneLineGivesNothing", "<wpt><name>GC1</name></wpt>\n", {}},
        TScanCase{"NameOnTheClosingLineGivesNothing", "<wpt>\n<name>GC1</name></wpt>\n", {}},
        TScanCase{"NameClosedOnALaterLineGivesNothing", "<wpt>\n<name>GC1\n</name>\n</wpt>\n", {}},
        TScanCase{"NameWithoutCloseBracketGivesNothing", "<wpt>\n<name\n</wpt>\n", {}},
        TScanCase{"AttributesAreSkipped", "<wpt>\n<name lang=\"en\">GC2</name>\n</wpt>\n", {"GC2"}},
        TScanCase{"BlanksAndReferencesStay", "<wpt>\n<name> G&amp;C </name>\n</wpt>\n", {" G&amp;C "}},
        TScanCase{"EmptyNameGivesEmptyNode", "<wpt>\n<name></name>\n</wpt>\n", {""}},
        TScanCase{"CacheNameIsNotCollected", "<wpt>\n<groundspeak:name>Old Mill</groundspeak:name>\n</wpt>\n", {}},
        TScanCase{"TwoNamesInOneWaypoint", "<wpt>\n<name>A</name>\n<name>B</name>\n</wpt>\n", {"A", "B"}},
        TScanCase{"TestsAreCaseSensitive", "<WPT>\n<name>A</name>\n</WPT>\n<wpt>\n<Name>B</Name>\n</wpt>\n", {}},
        TScanCase{"NoWaypointGivesEmptyList", "<gpx>\n<name>GC1</name>\n</gpx>\n", {}},
        TScanCase{
            "NameCutToTwenty", "<wpt>\n<name>ABCDEFGHIJKLMNOPQRSTUVWXY</name>\n</wpt>\n", {"ABCDEFGHIJKLMNOPQRST"}},
        TScanCase{"LoneCrAndNulStayInTheName", "<wpt>\r\n<name>G\rC\0X</name>\r\n</wpt>\r\n"s, {"G\rC\0X"s}},
        TScanCase{"NoLineEndAfterTheLastName", "<wpt>\n<name>GC9</name>", {"GC9"}},
        // The second piece of a long line starts mid-line; its name counts, a cut one does not.
        TScanCase{"SecondPieceOfALongLineIsALine", "<wpt>\n" + kLong.substr(0, 19999) + "<name>GC3</name>\n</wpt>\n",
            {"GC3"}},
        TScanCase{
            "NameCutByThePieceBoundaryIsLost", "<wpt>\n" + kLong.substr(0, 19990) + "<name>GC4</name>\n</wpt>\n", {}}),
    [](const testing::TestParamInfo<TScanCase>& info) { return std::string(info.param.title); });

#ifdef _WIN32
// The folder in the tested path is missing as well, which Windows reports as a path not found
// rather than a file not found.
std::string NoSuchFileReason()
{
    return ReasonOf(ERROR_PATH_NOT_FOUND);
}
#else
std::string NoSuchFileReason()
{
    return std::generic_category().message(ENOENT);
}
#endif

TEST(GpxScannerFileTest, UnopenableFileKeepsTheListAndWarns)
{
    TWaypoints list;
    list.AddWaypoint("GC1");
    list.SetRating("GC1", "4.5");
    // An empty path names no file; another names it, and why it did not open.
    const std::string missing = "/nonexistent/folder/x.gpx";
    const std::map<std::string, std::string> expected = {
        {"", "Unable to open GPX file"}, {missing, "Unable to open GPX file\n" + missing + ": " + NoSuchFileReason()}};
    // Both failed loads hit the same list, so the second also starts from what the first left. The
    // messenger is new for each path, so exactly one warning per load is accepted.
    for (const auto& [path, message] : expected) {
        TRecordingMessenger messenger;
        list.LoadGpx(path, messenger);
        EXPECT_EQ(messenger.messages, (std::vector<TRecordingMessenger::TMessage>{{message, TMessageIcon::Warning}}));
        EXPECT_EQ(list.GetCount(), 1);
        EXPECT_EQ(list.FindRating("GC1"), "4.5");
    }
}

TEST(GpxScannerFileTest, EachScanStartsFromAnEmptyList)
{
    TScratchFolder folder;
    WriteBytes(folder / "a.gpx", "<wpt>\n<name>GC1</name>\n</wpt>\n<wpt>\n<name>GC2</name>\n</wpt>\n");
    TWaypoints list;
    list.AddWaypoint("OLD");
    TRecordingMessenger messenger;
    list.LoadGpx(folder / "a.gpx", messenger);
    // Rated between two loads of the same file: if old nodes survived the second load, the names
    // would appear twice or the rated count would be 1.
    list.SetRating("GC1", "3");
    list.LoadGpx(folder / "a.gpx", messenger);
    EXPECT_TRUE(messenger.messages.empty());
    EXPECT_EQ(NamesInFileOrder(list), (std::vector<std::string>{"GC1", "GC2"}));
    EXPECT_EQ(list.GetRatedCount(), 0);
    EXPECT_EQ(list.head()->name, "GC2");
}

} // namespace

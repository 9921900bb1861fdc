#include "core/gpx_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

struct TLineCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* label;
    std::string line;
};

class GpxLineTagsTest : public testing::TestWithParam<TLineCase> { };

// Each tag is found where a search for it alone finds it: its first place, also when other
// tags, near misses or a lone "<" come before it.
TEST_P(GpxLineTagsTest, FindsEachTagWhereItsOwnSearchDoes)
{
    const std::string& line = GetParam().line;
    const TGpxLineTags tags = FindGpxLineTags(line);
    // A tag that is missing must give npos, as find does, so these comparisons cover absent tags
    // as well.
    EXPECT_EQ(tags.waypointOpening, line.find("<wpt"));
    EXPECT_EQ(tags.waypointClosing, line.find("</wpt"));
    EXPECT_EQ(tags.name, line.find("<name"));
    EXPECT_EQ(tags.description, line.find("<desc"));
    EXPECT_EQ(tags.cacheName, line.find("<groundspeak:name"));
}

INSTANTIATE_TEST_SUITE_P(Lines, GpxLineTagsTest,
    testing::Values(TLineCase{"Empty", ""}, TLineCase{"NoTag", "plain text without brackets"},
        TLineCase{"LoneBracketAtEnd", "text <"}, TLineCase{"WaypointOpening", R"(  <wpt lat="1" lon="2">)"},
        TLineCase{"WholeWaypointOnOneLine",
            "<wpt><name>GC1</name><desc>D</desc><groundspeak:name>N</groundspeak:name></wpt>"},
        TLineCase{"NearMissesFirst", "<w <wp </w </wp <nam <des <groundspeak:nam <wpt <name>"},
        TLineCase{"RepeatedTags", "<name>A</name><name>B</name><desc>1</desc><desc>2</desc>"},
        TLineCase{"LongerNamesContainTheTags", "<names><description><wpts></wpts>"},
        TLineCase{"CacheNameBeforeName", "<groundspeak:name>X</groundspeak:name><name>GC2</name>"},
        TLineCase{"AdjacentBrackets", "<<<wpt<</wpt<<name"}),
    [](const testing::TestParamInfo<TLineCase>& info) { return std::string(info.param.label); });

// The line is searched in groups of bytes: a tag, or a tag cut short by the line's end, at every
// place from the start to well past two groups, with a near miss of another tag before it.
TEST(GpxLineTagsPlaceTest, FindsEachTagAtEveryPlaceInTheLine)
{
    for (const std::string_view tag :
        {kWaypointOpening, kWaypointClosing, kNameOpening, kDescriptionOpening, kCacheNameOpening}) {
        for (std::size_t place = 0; place < 50; ++place) {
            const std::string before = std::string(place, ' ').replace(place / 2, 0, place > 3 ? "<wp" : "");
            for (const std::string& line :
                {before + std::string(tag) + ">x</", before + std::string(tag.substr(0, tag.size() - 1))}) {
                const TGpxLineTags tags = FindGpxLineTags(line);
                EXPECT_EQ(tags.waypointOpening, line.find("<wpt")) << '"' << line << '"';
                EXPECT_EQ(tags.waypointClosing, line.find("</wpt")) << '"' << line << '"';
                EXPECT_EQ(tags.name, line.find("<name")) << '"' << line << '"';
                EXPECT_EQ(tags.description, line.find("<desc")) << '"' << line << '"';
                EXPECT_EQ(tags.cacheName, line.find("<groundspeak:name")) << '"' << line << '"';
            }
        }
    }
}

TEST(ElementTextAtTest, TellsAbsentUnfinishedAndFound)
{
    // The attribute belongs to the opening tag, so the text begins after its ">", at 15, and is 6
    // long.
    const std::string line = "  <name id=\"x\">GC12AB</name>";
    const TElementText found = ElementTextAt(line, line.find("<name"));
    ASSERT_EQ(found.kind, TElementText::TKind::Found);
    EXPECT_EQ(line.substr(found.begin, found.length), "GC12AB");

    // A failed search's npos can be passed straight in and means Absent. An element that has begun
    // but lacks its closing tag, or even the ">" of its opening tag, is Unfinished instead.
    EXPECT_EQ(ElementTextAt(line, std::string::npos).kind, TElementText::TKind::Absent);
    EXPECT_EQ(ElementTextAt("<name>GC1", 0).kind, TElementText::TKind::Unfinished);
    EXPECT_EQ(ElementTextAt("<name", 0).kind, TElementText::TKind::Unfinished);
}

} // namespace

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "core/byte_source.h"
#include "core/checked_output.h"
#include "core/gpx_layout.h"
#include "core/gpx_rewrite_stream.h"
#include "core/gpx_scanner.h"
#include "core/offset_map.h"
#include "core/waypoints.h"
#include "tests/support/failing_output_file.h"
#include "tests/support/gpx_builder.h"

namespace {

std::string WithBareLineFeeds(std::string text)
{
    std::string bare;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            bare += text[i];
    }
    return bare;
}

// Every waypoint's span: from its "<wpt" to one past the line feed that ends its "</wpt>" line.
std::vector<std::pair<std::size_t, std::size_t>> WaypointSpans(const std::string& text)
{
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    for (std::size_t at = text.find("<wpt"); at != std::string::npos; at = text.find("<wpt", at + 1))
        spans.emplace_back(at, text.find('\n', text.find("</wpt>", at)) + 1);
    return spans;
}

struct TRewritten {
    TGpxRewriteResult result;
    std::string output;
    TOffsetMap map;
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
};

// Scans `input`, rates every third cache and rewrites it into memory with its offset map.
TRewritten Rewrite(const std::string& input, int caches)
{
    TWaypoints list;
    TGpxLayout layout;
    EXPECT_TRUE(ScanGpxBytes(input, TFileIdentity{7, 7, static_cast<long long>(input.size())}, list, layout));
    for (int i = 0; i < caches; i += 3)
        list.SetRating(CacheCode(i), "4.5");
    TRewritten rewritten;
    TMemoryBytes bytes(input);
    TFailingOutputFile sink(std::string::npos);
    TCheckedOutput checked(sink);
    rewritten.result = RewriteGpxStream({bytes, layout}, list, TPlacement::beginning, checked, &rewritten.map);
    rewritten.output = sink.Taken();
    rewritten.size = checked.Size();
    rewritten.crc = checked.Crc32();
    return rewritten;
}

class GpxRewriteStreamTest : public testing::TestWithParam<bool> { };

// Each waypoint's span, moved through the map, is the same waypoint's span in the output: it
// starts at its "<wpt" and ends after its "</wpt>" line, whatever the lines before it became.
TEST_P(GpxRewriteStreamTest, MapMovesEveryWaypointSpanOntoItsNewPlace)
{
    constexpr int kCaches = 40;
    const std::string crlf = PocketQuery(kCaches, 900);
    const std::string input = GetParam() ? WithBareLineFeeds(crlf) : crlf;
    const TRewritten rewritten = Rewrite(input, kCaches);
    ASSERT_EQ(rewritten.result, TGpxRewriteResult::Written);
    const auto before = WaypointSpans(input);
    const auto after = WaypointSpans(rewritten.output);
    ASSERT_EQ(before.size(), after.size());
    ASSERT_FALSE(before.empty());
    for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(rewritten.map.NewPlace(before[i].first), after[i].first) << i;
        EXPECT_EQ(rewritten.map.NewEnd(before[i].first, before[i].second), after[i].second) << i;
    }
    EXPECT_EQ(rewritten.map.NewEnd(0, input.size()), rewritten.output.size());
    // Edited lines only, and a carriage return per bare line feed: never a table per byte.
    EXPECT_LT(rewritten.map.edits(), input.size() / 10);
}

TEST_P(GpxRewriteStreamTest, SizeAndCrcAreThoseOfTheOutput)
{
    const std::string crlf = PocketQuery(12, 700);
    const std::string input = GetParam() ? WithBareLineFeeds(crlf) : crlf;
    const TRewritten rewritten = Rewrite(input, 12);
    ASSERT_EQ(rewritten.result, TGpxRewriteResult::Written);
    EXPECT_EQ(rewritten.size, rewritten.output.size());
    const uLong crc = ::crc32(
        0, reinterpret_cast<const Bytef*>(rewritten.output.data()), static_cast<uInt>(rewritten.output.size()));
    EXPECT_EQ(rewritten.crc, static_cast<std::uint32_t>(crc));
    EXPECT_NE(rewritten.output, input);
}

INSTANTIATE_TEST_SUITE_P(LineEnds, GpxRewriteStreamTest, testing::Bool(),
    [](const testing::TestParamInfo<bool>& info) { return info.param ? "BareLineFeeds" : "CrLf"; });

// Bytes that changed since their scan are not rewritten with edits in the wrong places.
TEST(GpxRewriteStreamChangedTest, SourceThatNoLongerHoldsTheScannedLinesFails)
{
    const std::string input = PocketQueryWith({"GC1", "GC2"});
    TWaypoints list;
    TGpxLayout layout;
    ASSERT_TRUE(ScanGpxBytes(input, TFileIdentity{1, 1, static_cast<long long>(input.size())}, list, layout));
    list.SetRating("GC2", "3");
    std::string changed = input;
    for (std::size_t at = changed.find("<desc"); at != std::string::npos; at = changed.find("<desc", at))
        changed.replace(at, 5, "<xxxx");
    TMemoryBytes bytes(changed);
    TFailingOutputFile sink(std::string::npos);
    EXPECT_EQ(RewriteGpxStream({bytes, layout}, list, TPlacement::beginning, sink), TGpxRewriteResult::ReadFailed);
}

struct TPlaceCase {
    const char* name;
    std::uint64_t offset;
    std::uint64_t place;
};

// Input: 100 bytes; a line [10, 20) grew to 25 bytes; a carriage return went before byte 50.
TEST(OffsetMapTest, PlacesAroundAndInsideEdits)
{
    TOffsetMap map;
    map.AddEdit(10, 10, 10, 25);
    map.AddEdit(50, 0, 65, 1);
    const TPlaceCase cases[] = {
        {"before every edit", 3, 3},
        {"first byte of the edited line", 10, 10},
        {"inside the edited line", 14, 14},
        {"last byte of the edited line", 19, 34},
        {"just after the edited line", 20, 35},
        {"just before the insertion", 49, 64},
        {"the byte the insertion stands before", 50, 66},
        {"after everything", 99, 115},
    };
    for (const TPlaceCase& c : cases)
        EXPECT_EQ(map.NewPlace(c.offset), c.place) << c.name;
    EXPECT_EQ(map.NewEnd(10, 20), 35u);
    EXPECT_EQ(map.NewEnd(40, 40), 55u);
    EXPECT_EQ(map.edits(), 2u);
}

} // namespace

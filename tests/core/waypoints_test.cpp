/*
 * Tests the waypoint list through its calls and its chain from head(): a new node goes in front, a
 * rating goes to the first node from the head whose kept name contains the code, and a lookup
 * follows the same rule. Names and ratings are cut to 20 bytes. An unrated node and no node at all
 * both answer with an empty text. Fixed cases cover the edges, and a random run compares lookups
 * with a walk over the same list.
 */
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/waypoints.h"

using namespace std::string_literals;

namespace {

std::vector<std::string> NamesFromHead(const TWaypoints& list)
{
    std::vector<std::string> names;
    for (const TWaypoint* node = list.head(); node != nullptr; node = node->next)
        names.emplace_back(node->name);
    return names;
}

std::vector<std::string> RatingsFromHead(const TWaypoints& list)
{
    std::vector<std::string> ratings;
    for (const TWaypoint* node = list.head(); node != nullptr; node = node->next)
        ratings.emplace_back(node->rating);
    return ratings;
}

const std::string kName25 = "ABCDEFGHIJKLMNOPQRSTUVWXY";
const std::string kFirst20 = "ABCDEFGHIJKLMNOPQRST";

TEST(WaypointsTest, EmptyListAnswersNothingAndStaysEmpty)
{
    TWaypoints list;
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetRatedCount(), 0);
    EXPECT_EQ(list.FindRating(""), "");
    EXPECT_EQ(list.FindRating("GC1"), "");
    // With no node to reach, setting a rating must not create one.
    list.SetRating("", "4.5");
    list.SetRating("GC1", "4.5");
    list.Clear();
    EXPECT_EQ(list.head(), nullptr);
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetRatedCount(), 0);
}

TEST(WaypointsTest, NewestWaypointComesFirst)
{
    TWaypoints list;
    list.AddWaypoint("AB1");
    list.AddWaypoint("AB2");
    list.AddWaypoint("AB3");
    EXPECT_EQ(NamesFromHead(list), (std::vector<std::string>{"AB3", "AB2", "AB1"}));
    EXPECT_EQ(list.GetCount(), 3);
    EXPECT_EQ(RatingsFromHead(list), (std::vector<std::string>{"", "", ""}));
}

TEST(WaypointsTest, NameIsCutToTwentyBytes)
{
    TWaypoints list;
    list.AddWaypoint(kName25);
    list.SetRating(kFirst20, "4.5");
    EXPECT_EQ(list.head()->name, kFirst20);
    // The 20 bytes kept cannot contain the 25-byte name, so asking with the name as it was added
    // finds nothing, while a piece of the kept part does.
    EXPECT_EQ(list.FindRating(kName25), "");
    EXPECT_EQ(list.FindRating(kFirst20), "4.5");
    EXPECT_EQ(list.FindRating("KLMN"), "4.5");
}

struct TLookupCase {
    const char* title;
    std::vector<std::string> added; // in file order
    std::string code;
    std::string rating;
    // One entry for each added name, newest first, so in the reverse order of added.
    std::vector<std::string> ratings_from_head;
    std::string found;
};

void PrintTo(const TLookupCase& c, std::ostream* out)
{
    *out << c.title;
}

class WaypointsLookupTest : public testing::TestWithParam<TLookupCase> { };

// SetRating and FindRating agree on which node a text reaches: the first in list order whose
// name contains the text.
TEST_P(WaypointsLookupTest, SetAndFindReachTheSameNode)
{
    const TLookupCase& c = GetParam();
    TWaypoints list;
    for (const std::string& name : c.added)
        list.AddWaypoint(name);
    list.SetRating(c.code, c.rating);
    // Looks at every node, not just the one found, so a rating that also landed elsewhere would
    // show.
    EXPECT_EQ(RatingsFromHead(list), c.ratings_from_head);
    EXPECT_EQ(list.FindRating(c.code), c.found);
}

// In the second case AB12 is in the list, but AB123 stands in front of it and contains the code,
// so the rating lands there and the older node stays empty. The titles double as test names and so
// hold letters only.
INSTANTIATE_TEST_SUITE_P(Cases, WaypointsLookupTest,
    testing::Values(TLookupCase{"ExactName", {"GC1", "GC2"}, "GC1", "4.5", {"", "4.5"}, "4.5"},
        TLookupCase{"ShorterCodeReachesLongerNewerName", {"AB12", "AB123"}, "AB12", "3", {"3", ""}, "3"},
        TLookupCase{"EmptyTextReachesHead", {"GC1", "GC2"}, "", "2", {"2", ""}, "2"},
        TLookupCase{"DuplicateNameRatesOnlyNewer", {"GC7", "GC7"}, "GC7", "5", {"5", ""}, "5"},
        TLookupCase{"UnknownCodeChangesNothing", {"GC1"}, "GC9", "5", {""}, ""},
        TLookupCase{"TextLongerThanNameNeverMatches", {"GC1"}, "GC1X", "5", {""}, ""},
        TLookupCase{"MatchIsCaseSensitive", {"GC1A"}, "gc1a", "5", {""}, ""},
        TLookupCase{"RatingCutToTwenty", {"GC1"}, "GC1", "123456789012345678901234567890", {"12345678901234567890"},
            "12345678901234567890"}),
    [](const testing::TestParamInfo<TLookupCase>& info) { return std::string(info.param.title); });

TEST(WaypointsTest, EmptyRatingMakesTheNodeUnratedAgain)
{
    TWaypoints list;
    list.AddWaypoint("GC1");
    list.AddWaypoint("GC2");
    list.SetRating("GC1", "4");
    list.SetRating("GC2", "5");
    ASSERT_EQ(list.GetRatedCount(), 2);
    list.SetRating("GC2", "");
    // The empty rating reaches GC2 alone, so the rated count falls from 2 to 1 while both nodes
    // stay in the list.
    EXPECT_EQ(list.GetRatedCount(), 1);
    EXPECT_EQ(list.FindRating("GC2"), "");
    EXPECT_EQ(list.GetCount(), 2);
}

TEST(WaypointsTest, ClearEmptiesAndTheListCanBeFilledAgain)
{
    TWaypoints list;
    list.AddWaypoint("GC1");
    list.SetRating("GC1", "4");
    list.Clear();
    EXPECT_EQ(list.head(), nullptr);
    EXPECT_EQ(list.FindRating("GC1"), "");
    list.AddWaypoint("GC2");
    EXPECT_EQ(NamesFromHead(list), std::vector<std::string>{"GC2"});
}

TEST(WaypointsTest, NamesKeepEveryByte)
{
    TWaypoints list;
    // The s suffix keeps the literal's length, so the zero byte does not end it. All 10 bytes must
    // come back, with &amp; still as five characters.
    const std::string name = "G\0C \xE4&amp;"s;
    list.AddWaypoint(name);
    list.SetRating("\0C"s, "1");
    EXPECT_EQ(list.head()->name, name);
    EXPECT_EQ(list.FindRating(name), "1");
}

// A long list must go without recursion and without losing count.
TEST(WaypointsTest, LargeListCountsAndReleases)
{
    TWaypoints list;
    constexpr int kWaypoints = 200000;
    for (int i = 0; i < kWaypoints; ++i)
        list.AddWaypoint("GC" + std::to_string(i));
    // Nodes from the first, a middle and the last of the blocks they are kept in.
    list.SetRating("GC0", "1");
    // Each code rated here fits just one node: no other number starts with 0, and no name is
    // longer than a six-digit one. GC1 would instead reach GC199999 at the head.
    list.SetRating("GC104095", "2");
    list.SetRating("GC199998", "3");
    EXPECT_EQ(list.GetCount(), kWaypoints);
    EXPECT_EQ(list.GetRatedCount(), 3);
    EXPECT_EQ(list.FindRating("GC0"), "1");
    EXPECT_EQ(list.FindRating("GC104095"), "2");
    // The neighbour of a rated node must still be unrated.
    EXPECT_EQ(list.FindRating("GC104096"), "");
    EXPECT_EQ(list.FindRating("GC199998"), "3");
    EXPECT_EQ(list.FindRating("GC199999"), "");
    list.Clear();
    EXPECT_EQ(list.GetCount(), 0);
    for (int i = 0; i < kWaypoints; ++i)
        list.AddWaypoint("GC" + std::to_string(i));
    // The destructor releases these.
}

// Lookups must pick the node the walk from head() picks, through clears and ratings alike.
TEST(WaypointsTest, LookupsAgreeWithAWalkOfTheList)
{
    const auto walk = [](const TWaypoints& list, std::string_view text) -> const TWaypoint* {
        for (const TWaypoint* node = list.head(); node != nullptr; node = node->next) {
            if (node->name.find(text) != std::string::npos)
                return node;
        }
        return nullptr;
    };
    std::mt19937 random(7);
    const auto text = [&random](std::size_t longest) {
        // The length runs from 0 to longest, both included, so names, codes, ratings and queries
        // can be empty.
        std::string made(random() % (longest + 1), 'A');
        for (char& c : made)
            c = "AB1"[random() % 3];
        return made;
    };
    TWaypoints list;
    for (int round = 0; round < 3; ++round) {
        // The later rounds fill a list that has been used and cleared before.
        list.Clear();
        for (int added = 0; added < 200; ++added) {
            list.AddWaypoint(text(24));
            const std::string code = text(6);
            const std::string rating = text(3);
            // The walk looks only at names, so the node it picks before the rating is set is the
            // one that must hold it afterwards. Ratings here have at most 3 bytes and are not cut.
            const TWaypoint* expected = walk(list, code);
            list.SetRating(code, rating);
            if (expected != nullptr) {
                EXPECT_EQ(expected->rating, rating) << code;
            }
            const std::string query = text(8);
            const TWaypoint* found = walk(list, query);
            EXPECT_EQ(list.FindRating(query), found != nullptr ? std::string(found->rating) : "") << query;
        }
    }
}

} // namespace

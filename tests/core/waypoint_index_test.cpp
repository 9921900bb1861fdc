/*
 * Holds the waypoint index to the answers of a plain search: for a given text, both must reach the
 * newest node whose kept name contains it, or nothing. A small list feeds pool, index and node
 * chain together, so the index and the walk are asked about the same nodes. Hand-made cases pin
 * down the edges and test the walk too; the random tests then rely on that walk as their
 * reference. Nodes are compared by address, so a wrong choice between two equal names shows.
 */
#include "core/waypoint_index.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core/waypoint_pool.h"
#include "core/waypoints.h"

namespace {

// A waypoint list built the way TWaypoints builds it (nodes from a pool, new nodes in front),
// with the index kept beside it, and the plain walk that the index must agree with.
class TIndexedList {
public:
    TWaypoint* Add(std::string_view name)
    {
        TWaypoint& node = pool_.Add();
        node.name = name;
        node.next = head_;
        // AddNext is given neither node nor name, so the index can learn of the node only through
        // the pool they share. The name is therefore stored before this call.
        index_.AddNext();
        head_ = &node;
        return head_;
    }

    void Clear()
    {
        // The index is emptied while the pool's nodes are still there. The head is dropped as
        // well, since it points at a node that was given back.
        index_.Clear();
        pool_.Clear();
        head_ = nullptr;
    }

    // Starts at the newest node and stops at the first match, which is why a later name wins. An
    // empty text is found at position 0 of any name and so reaches the head; an empty list gives
    // null.
    TWaypoint* Walk(std::string_view text) const
    {
        for (TWaypoint* node = head_; node; node = node->next)
            if (node->name.find(text) != std::string::npos)
                return node;
        return nullptr;
    }

    TWaypoint* Find(std::string_view text) const { return index_.Find(text); }
    const TWaypointIndex& index() const { return index_; }

private:
    TWaypointPool pool_;
    TWaypoint* head_ = nullptr;
    // Stays below the pool: members are built in the order they are declared, and the index takes
    // the pool when it is built.
    TWaypointIndex index_{pool_};
};

// Names the list as "the node added Nth" so that a mismatch reads well.
std::string Describe(const TWaypoint* node, const std::vector<TWaypoint*>& added)
{
    if (!node)
        return "none";
    // Compares addresses, because with GC1 added twice the name alone could not tell which of the
    // two was found.
    for (std::size_t i = 0; i < added.size(); ++i)
        if (added[i] == node)
            return "node #" + std::to_string(i) + " \"" + std::string(node->name) + "\"";
    return "a node the list does not hold";
}

TEST(WaypointIndex, EmptyIndexFindsNothingWhateverItIsGiven)
{
    TWaypointPool pool;
    TWaypointIndex index(pool);
    for (std::string_view text : {"", "G", "GC", "GC1", "GC12345", "012345678901234567890123"})
        EXPECT_EQ(index.Find(text), nullptr) << '"' << text << '"';
    EXPECT_EQ(index.size(), 0u);
}

TEST(WaypointIndex, AnswersTheListsEdgeCases)
{
    struct TCase {
        const char* what;
        std::vector<std::string> names; // in the order added
        std::string text;
        int expected; // index into names, or -1 for none
    };
    const std::string name25 = "ABCDEFGHIJKLMNOPQRSTUVWXY";
    // ABCDXBCDEF holds ABCD, BCDE and CDEF, the four-byte pieces of ABCDEF, but not the text
    // itself, so finding the pieces is not enough. BAAAAB has only four A in a row, so AAAAA must
    // go on to the older AAAAAAA. The strings with a zero byte are given a length, since a plain
    // literal would end at that byte.
    const std::vector<TCase> cases = {
        {"whole name", {"AB1", "AB2", "AB3"}, "AB2", 1},
        {"empty text reaches the newest", {"AB1", "AB2", "AB3"}, "", 2},
        {"longer name added later wins", {"AB12", "AB123"}, "AB12", 1},
        {"shorter name added later wins", {"AB123", "AB12"}, "AB12", 1},
        {"duplicate: the later one", {"GC1", "GC2", "GC1"}, "GC1", 2},
        {"one byte", {"XA", "YB", "ZA"}, "A", 2},
        {"two bytes", {"XAB", "YAB", "ZBA"}, "AB", 1},
        {"no such text", {"GC1", "GC2"}, "GC3", -1},
        {"no such byte", {"GC1", "GC2"}, "Q", -1},
        {"text longer than the names", {"GC1"}, "GC12", -1},
        {"25-byte name given whole", {name25}, name25, -1},
        {"25-byte name cut to 20", {name25}, name25.substr(0, 20), 0},
        {"inside the first 20", {name25}, "KLMNOP", 0},
        {"across the cut", {name25}, "RSTU", -1},
        {"text of 21 bytes never matches", {name25 + "Z"}, name25.substr(0, 21), -1},
        {"empty name holds only the empty text", {"GC1", ""}, "", 1},
        {"empty name skipped for a real text", {"GC1", ""}, "C", 0},
        {"three bytes", {"GC1AB", "GC2AB", "XGC1"}, "GC1", 2},
        {"four bytes", {"GC1AB", "GC2AB", "XGC1"}, "C1AB", 0},
        {"piece repeated in one name", {"AAAAAAA", "BAAAAB"}, "AAAAA", 0},
        {"every piece present, the text not", {"ABCDXBCDEF", "ABCDQ"}, "ABCDEF", -1},
        {"rare piece, older match", {"GC1AB7Z", "GC1AB70", "GC1AB71"}, "GC1AB7Z", 0},
        {"high bytes", {"\xC3\xA4rger", "M\xC3\xBChle"}, "\xC3\xBC", 1},
        {"zero byte inside a name", {std::string("A\0B", 3), "AB"}, std::string("\0B", 2), 0},
    };
    for (const TCase& c : cases) {
        TIndexedList list;
        std::vector<TWaypoint*> added;
        for (const std::string& name : c.names)
            added.push_back(list.Add(name));
        TWaypoint* expected = c.expected < 0 ? nullptr : added[static_cast<std::size_t>(c.expected)];
        // The walk is checked against the table as well, so the reference used by the random tests
        // is itself tested.
        EXPECT_EQ(list.Walk(c.text), expected) << c.what << " (the reference walk)";
        EXPECT_EQ(list.Find(c.text), expected) << c.what << ": got " << Describe(list.Find(c.text), added);
    }
}

TEST(WaypointIndex, IgnoresChangedRatings)
{
    TIndexedList list;
    TWaypoint* older = list.Add("GC12");
    TWaypoint* newer = list.Add("GC123");
    // The ratings are written straight into the nodes after the index has taken in the names. GC12
    // must still reach the newer GC123, and a text found only in a rating must reach nothing.
    newer->rating = "4.5";
    older->rating = "2";
    EXPECT_EQ(list.Find("GC12"), newer);
    EXPECT_EQ(list.Find("4.5"), nullptr);
}

TEST(WaypointIndex, SeesALongNameAsItsFirstTwentyBytes)
{
    // The node keeps the first twenty bytes of a longer name, and the index sees what it keeps.
    TIndexedList list;
    TWaypoint* node = list.Add("ABCDEFGHIJKLMNOPQRSTUVWXY");
    // QRST is the tail of what is kept. RSTU needs one byte past the cut, and UV and Y lie wholly
    // behind it.
    EXPECT_EQ(list.Find("QRST"), node);
    EXPECT_EQ(list.Find("ABCDEFGHIJKLMNOPQRST"), node);
    EXPECT_EQ(list.Find("RSTU"), nullptr);
    EXPECT_EQ(list.Find("UV"), nullptr);
    EXPECT_EQ(list.Find("Y"), nullptr);
}

TEST(WaypointIndex, ClearForgetsEveryWaypointAndTheIndexWorksAgain)
{
    TIndexedList list;
    list.Add("GC1ABC");
    list.Add("GC2DEF");
    list.Clear();
    EXPECT_EQ(list.index().size(), 0u);
    for (std::string_view text : {"", "G", "GC", "GC1", "GC1ABC"})
        EXPECT_EQ(list.Find(text), nullptr) << text;
    // The new name shares G, C and GC with the forgotten ones, so an entry left over from before
    // the clear could show up in these lookups.
    TWaypoint* fresh = list.Add("GC9XYZ");
    EXPECT_EQ(list.Find(""), fresh);
    EXPECT_EQ(list.Find("C"), fresh);
    EXPECT_EQ(list.Find("GC9"), fresh);
    EXPECT_EQ(list.Find("GC1"), nullptr);
}

// Random lists and queries, compared with the walk after every addition. Small alphabets make
// names that contain each other, repeat, share pieces or are empty; queries are pieces of names,
// whole names, names that run past 20 bytes and random texts of every length up to 24.
struct TRandomShape {
    const char* what;
    std::string alphabet;
    // Inclusive: lengths run from 0 up to this, and a value over 20 gives names that are cut.
    std::size_t maxNameLength;
    int names;
};

void PrintTo(const TRandomShape& shape, std::ostream* out)
{
    *out << shape.what;
}

class WaypointIndexAgainstWalk : public ::testing::TestWithParam<TRandomShape> { };

TEST_P(WaypointIndexAgainstWalk, GivesTheWalksAnswerForEveryQuery)
{
    const TRandomShape& shape = GetParam();
    for (std::uint32_t seed = 1; seed <= 12; ++seed) {
        // The standard fixes the numbers mt19937 gives for a seed, and the remainder is plain
        // arithmetic, so a reported seed brings back the same list and queries. The bound must be
        // above zero, which is why one is added to lengths that may be zero.
        std::mt19937 random(seed);
        auto below = [&](std::size_t bound) { return static_cast<std::size_t>(random() % bound); };
        auto randomText = [&](std::size_t length) {
            std::string text;
            for (std::size_t i = 0; i < length; ++i)
                text += shape.alphabet[below(shape.alphabet.size())];
            return text;
        };

        TIndexedList list;
        std::vector<TWaypoint*> added;
        // The names as given, not as kept: a 26-byte name stays whole here, so queries taken from
        // it can reach past the 20 bytes in the node.
        std::vector<std::string> givenNames;
        int mismatches = 0;
        for (int n = 0; n < shape.names && mismatches < 5; ++n) {
            // Seeds 3, 6, 9 and 12 clear halfway, at n = 150 for 300 names. The recorded nodes
            // must go too, as they are no longer in the list.
            if (n == shape.names / 2 && seed % 3 == 0) {
                list.Clear();
                added.clear();
                givenNames.clear();
            }
            // About one name in eight repeats an earlier one. The test for an empty vector comes
            // first, because below(0) would divide by zero.
            std::string name = !givenNames.empty() && below(8) == 0 ? givenNames[below(givenNames.size())]
                                                                    : randomText(below(shape.maxNameLength + 1));
            givenNames.push_back(name);
            added.push_back(list.Add(name));

            for (int q = 0; q < 40; ++q) {
                std::string text;
                const std::string& source = givenNames[below(givenNames.size())];
                switch (below(4)) {
                case 0: {
                    // For GC12, from runs from 0 to 4, and from = 1 leaves a length of 0 to 3. An
                    // empty piece is a valid query and reaches the head.
                    const std::size_t from = below(source.size() + 1);
                    text = source.substr(from, below(source.size() - from + 1));
                    break;
                }
                case 1: text = source; break;
                case 2: text = source + randomText(below(4)); break;
                default: text = randomText(below(25)); break;
                }
                TWaypoint* expected = list.Walk(text);
                TWaypoint* found = list.Find(text);
                if (found != expected) {
                    ++mismatches;
                    ADD_FAILURE() << shape.what << ", seed " << seed << ", " << added.size() << " nodes, text \""
                                  << text << "\": walk gives " << Describe(expected, added) << ", index gives "
                                  << Describe(found, added);
                }
            }
        }
    }
}

// The program asks for every name in file order while rewriting, and for the rated codes in list
// order while reading replies; the index answers those from next to its last answer, which must
// still be the walk's answer when a newer name contains the text or repeats it.
TEST_P(WaypointIndexAgainstWalk, GivesTheWalksAnswerForNamesInFileAndListOrder)
{
    const TRandomShape& shape = GetParam();
    for (std::uint32_t seed = 1; seed <= 12; ++seed) {
        std::mt19937 random(seed);
        auto below = [&](std::size_t bound) { return static_cast<std::size_t>(random() % bound); };
        TIndexedList list;
        std::vector<TWaypoint*> added;
        std::vector<std::string> names;
        // About one name in six is an exact repeat, and one in six of the others is an earlier
        // name with a letter added, as AB then ABA, so a newer node often answers for an older
        // name.
        for (int n = 0; n < shape.names; ++n) {
            std::string name;
            if (!names.empty() && below(6) == 0)
                name = names[below(names.size())]; // a duplicate
            else if (!names.empty() && below(6) == 0)
                name = names[below(names.size())] + shape.alphabet[0];
            else
                for (std::size_t i = below(shape.maxNameLength + 1); i > 0; --i)
                    name += shape.alphabet[below(shape.alphabet.size())];
            names.push_back(name);
            added.push_back(list.Add(name));
        }

        // File order, then newest to oldest; the third order is filled below with about three in
        // five of the names.
        std::vector<std::string> orders[3] = {names, {names.rbegin(), names.rend()}, {}};
        for (std::size_t i = names.size(); i-- > 0;)
            if (below(5) < 3)
                orders[2].push_back(names[i]); // list order with gaps, as replies come
        int mismatches = 0;
        for (const auto& order : orders)
            for (const std::string& text : order) {
                TWaypoint* expected = list.Walk(text);
                TWaypoint* found = list.Find(text);
                // The count rises only on a mismatch, and the first five for a seed are reported.
                // The lookups go on after that, so the message limit does not change what the
                // index is asked.
                if (found != expected && ++mismatches <= 5)
                    ADD_FAILURE() << shape.what << ", seed " << seed << ", text \"" << text << "\": walk gives "
                                  << Describe(expected, added) << ", index gives " << Describe(found, added);
            }
    }
}

// Tests are named by position because the titles hold spaces and commas, which a test name may
// not. In the last alphabet the length 6 keeps the leading zero byte, and the literal is split
// before A so that \xFF does not take the A as another hex digit.
INSTANTIATE_TEST_SUITE_P(Shapes, WaypointIndexAgainstWalk,
    ::testing::Values(TRandomShape{"two letters, short names", "AB", 6, 300},
        TRandomShape{"three letters, names past the cut", "ABC", 26, 300},
        TRandomShape{"cache codes", "GC0123456789ABDEFHJKMNPQRTVWXYZ", 9, 400},
        TRandomShape{"high and zero bytes",
            std::string("\0\x01\x7F\x80\xFF"
                        "A",
                6),
            24, 300}),
    [](const ::testing::TestParamInfo<TRandomShape>& info) { return "Shape" + std::to_string(info.index); });

} // namespace

// The name lookup on any names and texts: the names come from the GPX file and the codes from
// the network. Whatever is added, looked up or cleared, in whatever order, the waypoint index
// and the waypoint list answer exactly as the plain walk does: the first waypoint, newest first,
// whose name (its first 20 bytes) contains the text.
//
// Input: a sequence of operations, each a byte choosing it and then its bytes.

#include <cstdint>
#include <string>
#include <vector>

#include "core/waypoint_index.h"
#include "core/waypoint_pool.h"
#include "core/waypoints.h"
#include "fuzz/fuzz_support.h"

namespace {

// Reads operations and their texts off the input.
class TInput {
public:
    TInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) { }

    bool Empty() const { return at_ >= size_; }
    std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }

    // A text of up to 24 bytes. Mostly from a small alphabet, so that names share pieces the
    // way cache codes do; sometimes raw bytes.
    std::string Text()
    {
        const std::uint8_t head = Byte();
        const std::size_t length = head % 25;
        const bool raw = (head & 0x80) != 0;
        static constexpr char kAlphabet[] = "GCPK0123";
        std::string text;
        for (std::size_t i = 0; i < length && !Empty(); ++i) {
            const std::uint8_t byte = Byte();
            text += raw ? static_cast<char>(byte) : kAlphabet[byte % 8];
        }
        return text;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// The walk itself: waypoints newest first.
const TWaypoint* Walk(const std::vector<const TWaypoint*>& newest_first, std::string_view text)
{
    for (const TWaypoint* node : newest_first) {
        if (node->name.find(text) != std::string::npos)
            return node;
    }
    return nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    TInput input(data, size);
    // The index sees nodes of our own, which stay where they are while it runs.
    TWaypointPool nodes;
    std::vector<const TWaypoint*> newest_first;
    TWaypointIndex index(nodes);
    // The list as the program keeps it, with its own lookup.
    TWaypoints list;

    const auto check = [&](std::string_view text) {
        const TWaypoint* expected = Walk(newest_first, text);
        FUZZ_REQUIRE(index.Find(text) == expected);
        const std::string rating = list.FindRating(text);
        FUZZ_REQUIRE(rating == (expected != nullptr ? std::string(expected->rating) : std::string()));
    };

    for (int steps = 0; !input.Empty() && steps < 4096; ++steps) {
        const std::uint8_t op = input.Byte();
        switch (op % 8) {
        case 0:
        case 1: {
            const std::string name = input.Text();
            TWaypoint& node = nodes.Add();
            node.name = name;
            node.next = newest_first.empty() ? nullptr : const_cast<TWaypoint*>(newest_first.front());
            index.AddNext();
            newest_first.insert(newest_first.begin(), &node);
            list.AddWaypoint(name);
            break;
        }
        case 2: check(input.Text()); break;
        case 3: {
            // A piece of a name already there: the lookups the rewrite and the replies make,
            // often of the neighbour of the one before.
            if (newest_first.empty())
                break;
            const std::string name(newest_first[input.Byte() % newest_first.size()]->name);
            const std::size_t from = name.empty() ? 0 : input.Byte() % name.size();
            check(std::string_view(name).substr(from, input.Byte() % 22));
            break;
        }
        case 4:
        case 5: {
            // A rating from the network: the same node changes in the list and in the walk.
            const std::string code = input.Text();
            const std::string rating = input.Text();
            list.SetRating(code, rating);
            if (const TWaypoint* node = Walk(newest_first, code))
                const_cast<TWaypoint*>(node)->rating = rating.substr(0, TWaypoints::kTextLength);
            check(code);
            break;
        }
        case 6:
            // Every name in list order, as the replies bring them back.
            for (const TWaypoint* node : newest_first)
                check(node->name);
            break;
        case 7:
            if ((op & 0x30) == 0x30) {
                index.Clear();
                list.Clear();
                newest_first.clear();
                nodes.Clear();
            }
            break;
        }
    }
    FUZZ_REQUIRE(index.size() == newest_first.size());
    FUZZ_REQUIRE(list.GetCount() == static_cast<int>(newest_first.size()));
    int rated = 0;
    for (const TWaypoint* node : newest_first)
        rated += node->rating.empty() ? 0 : 1;
    FUZZ_REQUIRE(list.GetRatedCount() == rated);
    return 0;
}

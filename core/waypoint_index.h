#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

struct TWaypoint;

// Finds "the first waypoint in list order whose name contains the text" without walking the
// list, so that looking up every name of a large file costs time in proportion to its size
// rather than to its square. It gives exactly the walk's answer: names count as their first
// TWaypoints::kTextLength bytes, the empty text matches the newest waypoint, a text longer than
// that never matches, and of two waypoints that both contain the text the one added later wins.
//
// The index sits beside the list and must see every waypoint as it is put in front of the list
// (Add) and every emptying of the list (Clear). It never owns the waypoints, and it relies on a
// waypoint's name staying as it was when added; ratings may change freely.
//
// How it answers: waypoints are numbered in the order they were added, so a higher number means
// earlier in list order. Texts of up to two bytes are answered from small tables that hold, for
// each such text, the newest waypoint containing it. A longer text is answered from the lists of
// waypoints that contain each three-byte piece of a name: the rarest piece of the text bounds
// the candidates, and these are checked newest first until one really contains the text. Memory
// grows with the total length of the names, a few bytes per name byte, not with the number of
// their substrings.
class TWaypointIndex {
public:
    TWaypointIndex() = default;
    TWaypointIndex(const TWaypointIndex&) = delete;
    TWaypointIndex& operator=(const TWaypointIndex&) = delete;

    // Records `node`, which has just become the head of the list. When memory runs out the
    // index stays exactly as it was and std::bad_alloc passes on, so the caller can drop the node.
    void Add(TWaypoint* node);

    // Forgets every waypoint and releases the index's memory.
    void Clear();

    // The first waypoint in list order whose name contains `text`, or nullptr when none does.
    TWaypoint* Find(std::string_view text) const;

    std::size_t size() const { return nodes_.size(); }

private:
    using TSequence = std::uint32_t;
    using TPostings = std::vector<TSequence>;
    static constexpr TSequence kNone = UINT32_MAX;

    void EnsureShortTexts();
    void AddTrigrams(std::string_view name, TSequence sequence);
    void RemoveTrigrams(std::string_view name, TSequence sequence) noexcept;
    void AddShortTexts(std::string_view name, TSequence sequence) noexcept;
    TWaypoint* FindShort(std::string_view text) const;
    TWaypoint* FindLong(std::string_view text) const;

    // Every waypoint by its number, oldest first.
    std::vector<TWaypoint*> nodes_;
    // For each byte and each pair of bytes: the newest waypoint containing it, or kNone.
    std::unique_ptr<TSequence[]> shortTexts_;
    // For each three bytes that occur in some name: the waypoints containing them, oldest first.
    std::unordered_map<std::uint32_t, TPostings> trigrams_;
};

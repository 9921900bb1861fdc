#pragma once

#include <cstddef>
#include <memory>
#include <vector>

struct TWaypoint;

// Where the list's nodes live: in blocks of thousands, which are given back together. A node
// costs its own size and no allocator header, and a list of a million nodes is a few hundred
// allocations. Nodes are numbered in the order they were added, from 0, and never move, so
// pointers to them stay valid until Clear.
class TWaypointPool {
public:
    TWaypointPool() = default;
    ~TWaypointPool();
    TWaypointPool(const TWaypointPool&) = delete;
    TWaypointPool& operator=(const TWaypointPool&) = delete;

    // A new node in its initial state. Throws std::bad_alloc when memory runs out, leaving the
    // pool as it was.
    TWaypoint& Add();
    // Takes back the node that Add returned last, for the next Add.
    void RemoveLast();
    // Gives back every node.
    void Clear();

    std::size_t size() const { return blocks_.empty() ? 0 : (blocks_.size() - 1) * kBlockNodes + usedInLast_; }
    TWaypoint& operator[](std::size_t number) const { return blocks_[number / kBlockNodes][number % kBlockNodes]; }

private:
    static constexpr std::size_t kBlockNodes = 4096;

    std::vector<std::unique_ptr<TWaypoint[]>> blocks_;
    // Nodes handed out from the last block.
    std::size_t usedInLast_ = kBlockNodes;
};

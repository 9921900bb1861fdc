/*
 * Hands out nodes one by one from the newest block; an empty pool counts as full, so the first Add
 * allocates.
 */
#include "core/waypoint_pool.h"

#include "core/waypoints.h"

TWaypointPool::~TWaypointPool() = default;

TWaypoint& TWaypointPool::Add()
{
    if (usedInLast_ == kBlockNodes) {
        if (blocks_.size() == blocks_.capacity())
            blocks_.reserve(2 * blocks_.size() + 16);
        blocks_.push_back(std::make_unique<TWaypoint[]>(kBlockNodes));
        // Reset only after push_back has succeeded, so a failed allocation leaves the count
        // unchanged.
        usedInLast_ = 0;
    }
    return blocks_.back()[usedInLast_++];
}

void TWaypointPool::RemoveLast()
{
    TWaypoint& last = blocks_.back()[--usedInLast_];
    last = TWaypoint();
}

void TWaypointPool::Clear()
{
    std::vector<std::unique_ptr<TWaypoint[]>>().swap(blocks_);
    usedInLast_ = kBlockNodes;
}

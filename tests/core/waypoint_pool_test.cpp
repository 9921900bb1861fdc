/*
 * Checks the node pool: nodes are numbered from 0 in the order they are added, keep their address
 * while the pool grows, and come out empty even when the same node was used before. RemoveLast
 * takes back the newest node for the next Add, and Clear starts the numbers again.
 */
#include "core/waypoint_pool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/waypoints.h"

namespace {

// Enough nodes to fill several of the pool's blocks and start another.
constexpr std::size_t kNodes = 3 * 4096 + 7;

TEST(WaypointPoolTest, NodesKeepTheirNumberAndPlaceAcrossBlocks)
{
    TWaypointPool pool;
    std::vector<TWaypoint*> added;
    for (std::size_t number = 0; number < kNodes; ++number) {
        TWaypoint& node = pool.Add();
        EXPECT_TRUE(node.name.empty() && node.rating.empty() && node.next == nullptr) << number;
        node.name = std::to_string(number);
        added.push_back(&node);
        ASSERT_EQ(pool.size(), number + 1);
    }
    // This second pass runs after the growth is over, so it catches a node that moved or was
    // overwritten when a later block began.
    for (std::size_t number = 0; number < kNodes; ++number) {
        ASSERT_EQ(&pool[number], added[number]) << number;
        ASSERT_EQ(pool[number].name, std::to_string(number));
    }
}

TEST(WaypointPoolTest, TheLastNodeTakenBackComesAgainAsNew)
{
    TWaypointPool pool;
    // These fill one block exactly, so the spare node is number 4096, the first of the next block.
    for (std::size_t number = 0; number < 4096; ++number)
        pool.Add().name = "kept";
    TWaypoint& spare = pool.Add();
    spare.name = "dropped";
    spare.rating = "5";
    pool.RemoveLast();
    EXPECT_EQ(pool.size(), 4096u);
    TWaypoint& again = pool.Add();
    EXPECT_EQ(&again, &spare);
    EXPECT_TRUE(again.name.empty() && again.rating.empty());
    EXPECT_EQ(pool[4095].name, "kept");
}

TEST(WaypointPoolTest, ClearGivesEveryNodeBackAndTheNumbersStartAgain)
{
    TWaypointPool pool;
    for (std::size_t number = 0; number < kNodes; ++number)
        pool.Add().name = "old";
    pool.Clear();
    EXPECT_EQ(pool.size(), 0u);
    TWaypoint& first = pool.Add();
    EXPECT_TRUE(first.name.empty());
    EXPECT_EQ(&pool[0], &first);
    EXPECT_EQ(pool.size(), 1u);
}

} // namespace

/*
 * Reads one peer's stats from JSON in which some values have the wrong type, checks what each
 * field becomes, and then sends the result through toJson and back unchanged.
 */
#include "sync/base/peer_activity.h"

#include <gtest/gtest.h>

namespace orlun {
namespace {

TEST(PeerActivityTest, PeerStatsReadLeniently) {
    const auto stats = PeerStats::fromJson(Json::parse(
        R"({"lastSync":5,"lastSeen":"2024-05-01T12:34:56.789","lastSent":"3","lastReceived":2.7,"totalSent":4})"));
    EXPECT_FALSE(stats.lastSync);
    ASSERT_TRUE(stats.lastSeen);
    EXPECT_EQ(stats.lastSeen->time(), QTime(12, 34, 56, 789));
    EXPECT_EQ(stats.lastSent, 0);
    EXPECT_EQ(stats.lastReceived, 2);
    EXPECT_EQ(stats.totalSent, 4);
    EXPECT_EQ(PeerStats::fromJson(stats.toJson()), stats);
}

}  // namespace
}  // namespace orlun

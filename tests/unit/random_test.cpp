#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "services/random.h"

namespace {

// The first draws a game makes: the rival, the phrase, the prizes.
std::vector<int> Deal(double seconds, uint32_t node) {
    ScriptDraws({});
    Randomize(seconds, node);
    std::vector<int> draws;
    for (int n : {298, 298, 100, 100, 100, 100, 3})
        draws.push_back(RandomDraw(n));
    return draws;
}

TEST(Randomize, NodesStartingTogetherAreDealtTheirOwnGames) {
    const double tick = 43200.0;
    std::set<std::vector<int>> games;
    // Sixteen nodes in one tick, and one node a microsecond apart.
    for (uint32_t pid = 1000; pid < 1016; ++pid)
        games.insert(Deal(tick, pid));
    games.insert(Deal(tick + 1e-6, 1000));
    EXPECT_EQ(games.size(), 17u);
    // The same seed deals the same game, so a run can be reproduced.
    EXPECT_EQ(Deal(tick, 1003), Deal(tick, 1003));
}

TEST(Randomize, DrawsStayWithinOneToN) {
    Randomize(12345.678, 77);
    std::vector<int> seen(8, 0);
    for (int i = 0; i < 8000; ++i) {
        const int draw = RandomDraw(7);
        ASSERT_GE(draw, 1);
        ASSERT_LE(draw, 7);
        ++seen[static_cast<size_t>(draw)];
    }
    for (int value = 1; value <= 7; ++value)
        EXPECT_GT(seen[static_cast<size_t>(value)], 900) << value;
}

} // namespace

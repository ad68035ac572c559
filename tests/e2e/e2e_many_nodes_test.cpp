// Sixteen callers start at the same moment on one host directory, on serial
// ports and on standard streams, while the host writes its own news and mail
// to the same files: each plays its own game to a prize, and the shared files
// come out whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/harness/many_nodes.h"

TEST(ManyNodes, SixteenCallersAtOnceEachGetTheirOwnGameAndWholeFiles) {
    ManyNodes nodes(16);
    nodes.Run();
    ASSERT_EQ(nodes.visits.size(), 16U);
    EXPECT_EQ(nodes.FaultText(), "");
    EXPECT_GT(nodes.hostRounds, 16) << "the host wrote all through the visits";
}

// A node that is gone left the player file's marker: the eight that meet it
// at once wait it out, one takes it over, the rest wait for that one in turn.
TEST(ManyNodes, EightCallersMeetingOneStaleMarkerAllPlayThrough) {
    ManyNodes nodes(8, {"Player.DaX"});
    nodes.Run();
    ASSERT_EQ(nodes.visits.size(), 8U);
    EXPECT_EQ(nodes.FaultText(), "");
}

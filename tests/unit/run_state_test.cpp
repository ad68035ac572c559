#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "door/door_state.h"
#include "driver/entry.h"
#include "driver/run_state.h"
#include "game/gauge_state.h"
#include "game/pending_prizes.h"
#include "services/caller.h"
#include "services/file_lock.h"
#include "services/random.h"
#include "services/settings.h"
#include "tests/harness/fixture.h"

namespace {

std::vector<int> Draws() {
    std::vector<int> draws;
    for (int i = 0; i < 6; ++i)
        draws.push_back(RandomDraw(1000));
    return draws;
}

// What one run leaves in the state, through the names the code uses; the
// next run must find none of it.
TEST(RunRecord, TheResetLeavesNothingOfTheRunBefore) {
    ModuleRun run;
    const std::vector<int> fresh = Draws();
    ResetRunState();

    Door.LocalMode = true;
    Door.EndTime = 999;
    Caller.CallerName = "`2Tester";
    Caller.CallerLevel = 12;
    Config.BbsName = "Other BBS";
    ProgramDir = "/elsewhere/";
    Pending.gold = 5000;
    Gauge.TimeoutCount = 7;
    Randomize(12345.0, 42);
    (void)Draws();
    LockFile(run.host.Path("LogNow.TXT"));
    ResetRunState();

    EXPECT_FALSE(Door.LocalMode);
    EXPECT_EQ(Door.EndTime, 0);
    EXPECT_EQ(Caller.CallerName, "");
    EXPECT_EQ(Caller.CallerLevel, 0);
    EXPECT_EQ(Config.BbsName, Settings{}.BbsName);
    EXPECT_EQ(ProgramDir, "");
    EXPECT_EQ(Pending.gold, 0);
    EXPECT_EQ(Gauge.TimeoutCount, 0);
    EXPECT_EQ(Draws(), fresh) << "the generator starts over";
    // The marker is the earlier run's to remove; this run must not take it.
    ReleaseHeldLocks();
    EXPECT_TRUE(run.host.Exists("LogNow.TXX"));
}

// A test's script is for the run that comes next: it outlasts the reset at
// that run's start; what that run leaves unused goes with the reset after.
TEST(RunRecord, ScriptedDrawsOutlastOneResetOnly) {
    ResetRunState();
    ScriptDraws({7, 7});
    ResetRunState();
    EXPECT_EQ(RandomDraw(9), 7);
    ResetRunState();
    EXPECT_NO_THROW(RandomDraw(5)) << "a draw of 7 left from the run before";
    ScriptDraws({3});
    EXPECT_EQ(RandomDraw(5), 3) << "a script given inside a run serves it at once";
    ResetRunState();
}

} // namespace

/*
 * Replays a run's local output on a terminal screen, so the help is judged by where it lands.
 */
#include <gtest/gtest.h>

#include "tests/harness/fixture.h"
#include "tests/harness/screen.h"

TEST(Entry, HelpTextStandsOnItsRows) {
    ModuleRun run;
    EXPECT_EQ(run.Run(""), 0);
    TermScreen screen;
    Feed(screen, run.os.local);
    ExpectHelpScreen(screen);
    EXPECT_TRUE(run.os.line.empty());
    EXPECT_FALSE(run.host.Exists("DEBUG.MUL"));
}

/*
 * Replays a run's local output on a terminal screen and compares it row by row with the expected
 * help.
 */
#include <gtest/gtest.h>

#include "tests/fixture.h"
#include "tests/screen.h"

TEST(Entry, HelpTextStandsOnItsRows) {
    ModuleRun run;
    EXPECT_EQ(run.Run(""), 0);
    TermScreen screen;
    Feed(screen, run.os.local);
    // Rows count from 1, as in the loop below.
    const std::pair<int, const char*> rows[] = {
        {1, "KESTRO - ver 1.0 - compiled February, 1997"},
        {8, "To install it, copy KESTRO.EXE to your LORD directory, and type"},
        {9, "KESTRO INSTALL <ENTER>"},
        {11, "KESTRO will then be controlled automagically by LORD."},
        {13, "If you _really_ want to remove KESTRO, type KESTRO UNINSTALL <ENTER>"}};
    for (int row = 1; row <= 25; ++row) {
        // Stays empty for a row the table lacks, such as 10, so stray text there fails too.
        std::string expected;
        for (auto [at, text] : rows)
            if (at == row) expected = text;
        EXPECT_EQ(RowText(screen, row), expected) << "row " << row;
    }
    EXPECT_TRUE(run.os.line.empty());
    EXPECT_FALSE(run.host.Exists("DEBUG.MUL"));
}

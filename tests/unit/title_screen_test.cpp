// The sysop's status row and the title every screen of the visit starts
// with, drawn once the call has started.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "door/door_state.h"
#include "door/output.h"
#include "game/title_screen.h"
#include "tests/harness/game_phase.h"

namespace {

TEST(TitleScreen, TitleRuleAndGreenCursor) {
    PhaseRun run;
    DrawTitleScreen();
    TermScreen screen;
    Feed(screen, run.os.line);
    EXPECT_EQ(RowText(screen, 1), std::string(34, ' ') + "KESTRO");
    EXPECT_EQ(ColourAt(screen, 1, 35).fg, 15);
    EXPECT_EQ(RowText(screen, 2),
              "-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-");
    EXPECT_EQ(ColourAt(screen, 2, 1).fg, 10);
    EXPECT_EQ(CursorAt(screen), std::make_pair(4, 1));
    Feed(screen, "x");
    EXPECT_EQ(ColourAt(screen, 4, 1).fg, 2);
}

TEST(TitleScreen, StatusRowLeavesTheConsolesColourAndCursorAsTheyWere) {
    for (const char* graphics : {"1", "3"}) {
        PhaseRun run(PlayerBytes("`2Tester", 12, 0),
                     DropFields{.graphics = graphics[0] - '0', .speed = "38400"});
        Door.LocalMode = false;
        DrawTitleScreen();
        DoorPrint("after");
        TermScreen screen;
        Feed(screen, run.os.local);
        // Drawn at the row the title left the cursor on, in the caller's colour.
        const std::pair<int, int> cursor = CursorAt(screen);
        EXPECT_EQ(TextAt(screen, cursor.first, cursor.second - 5, 5), "after") << graphics;
        const int expectedFg = Door.AnsiMode ? 2 : 7;
        EXPECT_EQ(ColourAt(screen, cursor.first, cursor.second - 5),
                  (CellColour{expectedFg, 0, false}))
            << graphics;
        EXPECT_EQ(ColourAt(screen, 25, 2).bg, 5) << graphics;
    }
}

} // namespace

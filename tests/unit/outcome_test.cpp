/*
 * Runs ShowOutcome on a game with four prizes on offer and checks what it paints and what it books
 * in Pending. The scripted draws settle the prize and the news beforehand, and the line's output
 * is replayed into a TermScreen, so the checks read rows, columns and colours.
 */
#include <gtest/gtest.h>

#include <string>

#include "door/door_state.h"
#include "door/output.h"
#include "game/game_state.h"
#include "game/outcome.h"
#include "game/pending_prizes.h"
#include "tests/harness/game_phase.h"

namespace {

// Four different amounts, none of them zero, so a prize taken from the wrong field shows up as a
// wrong number.
GameState OfferedGame() {
    GameState game;
    game.CardLetter = "R";
    game.GoldPrize = 12345;
    game.SkillPrize = 2;
    game.ExperiencePrize = 1000;
    game.HitpointPrize = 15;
    return game;
}

// What the solving left on the rows the outcome takes over.
void FillMessageRowsAndGauge() {
    DoorColour(12, 0);
    for (int row = 14; row <= 22; ++row) {
        DoorLocate(row, 71);
        DoorPrint("\xDB\xDB");
    }
    DoorColour(2, 0);
    for (int row : {17, 18, 20}) {
        DoorLocate(row, 1);
        DoorPrint(std::string(58, 'x'));
    }
}

} // namespace

TEST(Outcome, ClearsTheGaugeTubeAndTheMessageRows) {
    for (bool solved : {true, false}) {
        SCOPED_TRACE(solved);
        PhaseRun run;
        FillMessageRowsAndGauge();
        run.os.LineKeyAt(0, " ");
        ScriptDrawsUpTo(Deal{}.Prize(PrizeKind::Experience).News(2));
        GameState game = OfferedGame();
        EXPECT_FALSE(GameEnds([&] { ShowOutcome(game, solved); }));
        EXPECT_TRUE(DrawsUsedUp());

        TermScreen screen;
        FeedUntilFarewell(screen, run.os.line);
        for (int row = 15; row <= 21; ++row) {
            EXPECT_EQ(TextAt(screen, row, 71, 1), " ") << "tube row " << row;
            EXPECT_EQ(TextAt(screen, row, 72, 1), "█") << "only the tube's column, row " << row;
        }
        EXPECT_EQ(TextAt(screen, 14, 71, 2), "██") << "the top edge stays";
        EXPECT_EQ(TextAt(screen, 22, 71, 2), "██") << "the bulb stays";
        EXPECT_EQ(RowText(screen, 17).substr(0, 3), solved ? "A r" : "A g");
        // Columns 49 to 58 are the tail of the 58 x's painted on this row. Blank here means the
        // old text was wiped, not just overwritten by a shorter news line.
        EXPECT_EQ(TextAt(screen, 17, 49, 10), std::string(10, ' '));
        EXPECT_EQ(TextAt(screen, 18, 1, 58), std::string(58, ' '));
        EXPECT_EQ(TextAt(screen, 20, 1, 58), std::string(58, ' '));
        EXPECT_EQ(Message(screen, 21), solved ? "You now have 1,000 more experience!"
                                              : "You might have won 1,000 experience!");
        EXPECT_EQ(Pending.experience, solved ? 1000 : 0);
        EXPECT_EQ(Pending.consolation, solved ? 0 : 1);
        // The game still offers 12345 gold, 2 skill uses and 15 hitpoints; none of these may be
        // booked beside the prize drawn.
        EXPECT_EQ(Pending.gold + Pending.skillUses + Pending.hitpoints, 0);
    }
}

TEST(Outcome, MoreTakesTheColourALockWaitLeft) {
    struct Case {
        bool markerLeftBehind;
        int news;
        int colour;
    };
    // The first two rows each differ from the third in one value and keep colour 2. Colour 4 takes
    // both together: the marker left behind and news 1.
    const Case cases[] = {{false, 1, 2}, {true, 2, 2}, {true, 1, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colour);
        PhaseRun run;
        if (c.markerLeftBehind) run.host.Write("LogNow.TXX", "K\r\n");
        run.os.LineKeyAt(0, " ");
        ScriptDrawsUpTo(Deal{}.Prize(PrizeKind::Gold).News(c.news));
        GameState game = OfferedGame();
        EXPECT_FALSE(GameEnds([&] { ShowOutcome(game, true); }));
        EXPECT_TRUE(DrawsUsedUp());
        TermScreen screen;
        FeedUntilFarewell(screen, run.os.line);
        EXPECT_EQ(RowText(screen, 23), "<MORE>");
        EXPECT_EQ(ColourAt(screen, 23, 1).fg, c.colour);
        EXPECT_EQ(RowText(screen, 21), "You're now worth 12,345 more gold!");
    }
}

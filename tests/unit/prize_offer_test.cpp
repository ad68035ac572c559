/*
 * Checks the prizes from amount to picked card: how AmountText writes a number, how OfferPrizes
 * turns its draws and the caller's level into four amounts and shows them above four cards, and
 * how PickCard waits for a card key and loads the phrase. The draws are scripted, so the results
 * are exact, and a script not used up means a draw was missed. Screen checks replay the line's
 * output into a TermScreen and read text and colour by row and column, both counted from 1.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "game/amount_text.h"
#include "game/game_state.h"
#include "game/prize_offer.h"
#include "tests/harness/game_phase.h"

// Commas go between groups of three digits and never right after the sign: -123456 has six digits
// and one comma. INT64_MIN is here because its positive value does not fit in an int64_t, so plain
// negation would overflow.
TEST(PrizeAmountText, ThousandsSeparatedNoBlanks) {
    const std::pair<int64_t, const char*> cases[] = {
        {0, "0"},
        {7, "7"},
        {999, "999"},
        {1000, "1,000"},
        {12345, "12,345"},
        {999999, "999,999"},
        {1000000, "1,000,000"},
        {2147483647, "2,147,483,647"},
        {-7, "-7"},
        {-1000, "-1,000"},
        {-123456, "-123,456"},
        {INT64_MIN, "-9,223,372,036,854,775,808"},
    };
    for (auto [amount, text] : cases)
        EXPECT_EQ(AmountText(amount), text) << amount;
}

namespace {

// The offer's draws: the gold base (every draw, redrawn below 2000), then the
// skill, hitpoint and experience factors.
Deal Offer(const std::vector<int>& gold, int skill, int hitpoints, int experience) {
    return Deal{}.Gold(gold).Skill(skill).Hitpoints(hitpoints).Experience(experience);
}

} // namespace

TEST(PrizeAmounts, DrawnInOrderAndScaledByLevel) {
    struct Case {
        int level;
        Deal draws;
        int32_t gold;
        int16_t skill;
        int16_t hitpoints;
        int16_t experience;
    };
    // Gold is the base times the level squared, hitpoints the factor times the level, experience
    // the factor times the level cubed; skill uses are not scaled. At level 3 that is 5677 * 9 =
    // 51093, 3 * 3 = 9 and 2 * 27 = 54. At level 23 the cube is 12167: twice that is 24334, but
    // three times is 36501 and is held at 32767. In the first row 1999 and 1 are drawn again, and
    // 2000 is the lowest base kept.
    const Case cases[] = {
        {1, Offer({1999, 1, 2000}, 1, 1, 1), 2000, 1, 1, 1},
        {1, Offer({10000}, 3, 5, 3), 10000, 3, 5, 3},
        {3, Offer({5677}, 2, 3, 2), 51093, 2, 9, 54},
        {10, Offer({2000}, 2, 1, 1), 200000, 2, 10, 1000},
        {10, Offer({10000}, 1, 5, 3), 1000000, 1, 50, 3000},
        {22, Offer({10000}, 1, 5, 3), 4840000, 1, 110, 31944},
        // From 23 on three times the cube no longer fits and is held at the limit.
        {23, Offer({2000}, 1, 5, 3), 1058000, 1, 115, 32767},
        {23, Offer({2000}, 1, 5, 2), 1058000, 1, 115, 24334},
        {200, Offer({2000}, 1, 5, 1), 80000000, 1, 1000, 32767},
        {32767, Offer({10000}, 3, 5, 3), 2147483647, 3, 32767, 32767},
        // Level 0 (the caller's level reads no lower) offers nothing but skill uses.
        {0, Offer({2000}, 1, 1, 1), 0, 1, 0, 0},
        {0, Offer({1999, 10000}, 3, 5, 3), 0, 3, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level));
        PhaseRun run;
        // Caller is shared by the whole program, so the level is set for each case, and before
        // OfferPrizes reads it.
        Caller.CallerLevel = static_cast<int16_t>(c.level);
        ScriptDrawsUpTo(c.draws);
        GameState game;
        OfferPrizes(game);
        // Fails if a gold base below 2000 was accepted, as the draws after it would then be left
        // over.
        EXPECT_TRUE(DrawsUsedUp());
        EXPECT_EQ(game.GoldPrize, c.gold);
        EXPECT_EQ(game.SkillPrize, c.skill);
        EXPECT_EQ(game.HitpointPrize, c.hitpoints);
        EXPECT_EQ(game.ExperiencePrize, c.experience);
    }
}

TEST(PrizeOffer, TextRowsAndColours) {
    struct Case {
        int level;
        int sex;
        Deal draws;
        const char* row9;
        const char* row11;
        const char* row12;
    };
    // Sex 5 gives "her", while 0 and 1 give "his". The skill noun follows its number, 1 skill use
    // but 2 skill uses; the hitpoints wording is the same for 1 as for 50.
    const Case cases[] = {
        {3, 0, Offer({5677}, 2, 3, 2), "By taking his place, you could win...",
         "A pouch with 51,093 gold pieces; 2 skill uses;", "54 experience, or even 9 hitpoints!"},
        {1, 5, Offer({2000}, 1, 1, 1), "By taking her place, you could win...",
         "A pouch with 2,000 gold pieces; 1 skill use;", "1 experience, or even 1 hitpoints!"},
        {10, 1, Offer({10000}, 3, 5, 3), "By taking his place, you could win...",
         "A pouch with 1,000,000 gold pieces; 3 skill uses;",
         "3,000 experience, or even 50 hitpoints!"},
        // As the arithmetic gives it.
        {0, 0, Offer({7000}, 2, 4, 3), "By taking his place, you could win...",
         "A pouch with 0 gold pieces; 2 skill uses;", "0 experience, or even 0 hitpoints!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row11);
        PhaseRun run;
        Caller.CallerLevel = static_cast<int16_t>(c.level);
        ScriptDrawsUpTo(c.draws);
        GameState game;
        game.RivalSex = static_cast<int16_t>(c.sex);
        OfferPrizes(game);
        EXPECT_TRUE(DrawsUsedUp());
        TermScreen screen;
        Feed(screen, run.os.line);
        EXPECT_EQ(RowText(screen, 9), c.row9);
        EXPECT_EQ(RowText(screen, 10), "");
        EXPECT_EQ(RowText(screen, 11), c.row11);
        EXPECT_EQ(RowText(screen, 12), c.row12);
        // Looked for in the raw output, because a blank at the end of a row cannot be seen in
        // RowText. The escape right after it shows that the blank was sent before the next colour
        // or cursor change.
        EXPECT_NE(run.os.line.find("gold pieces; \x1b["), std::string::npos) << "trailing blank";

        // Amounts in white, the words around them in green.
        const std::string row11 = RowText(screen, 11);
        const std::string row12 = RowText(screen, 12);
        // The column where the search text starts plus its length is the first digit. "with "
        // starts at column 9 of row 11, so the gold amount starts at 14.
        const int gold = ColumnOf(row11, "with ") + 5;
        const int skill = ColumnOf(row11, "; ") + 2;
        const int hitpoints = ColumnOf(row12, "even ") + 5;
        const CellColour white{15, 0, false}, green{2, 0, false};
        EXPECT_EQ(ColourAt(screen, 9, 1), green);
        EXPECT_EQ(ColourAt(screen, 11, 1), green);
        EXPECT_EQ(ColourAt(screen, 11, gold), white);
        EXPECT_EQ(ColourAt(screen, 11, gold - 1), green);
        EXPECT_EQ(ColourAt(screen, 11, skill), white);
        // The skill amount is one digit in these cases, so two columns on is the first letter of
        // "skill".
        EXPECT_EQ(ColourAt(screen, 11, skill + 2), green);
        EXPECT_EQ(ColourAt(screen, 12, 1), white);
        EXPECT_EQ(ColourAt(screen, 12, ColumnOf(row12, " experience")), green);
        EXPECT_EQ(ColourAt(screen, 12, hitpoints), white);
        EXPECT_EQ(ColourAt(screen, 12, ColumnOf(row12, " hitpoints")), green);
    }
}

TEST(PrizeOffer, FourRaisedCards) {
    PhaseRun run;
    ScriptDrawsUpTo(Offer({2000}, 1, 1, 1));
    GameState game;
    OfferPrizes(game);
    TermScreen screen;
    Feed(screen, run.os.line);

    const char* const letters = "LORD";
    // A card is 9 columns wide and the next starts 19 further on, which leaves gaps of 10: columns
    // 5 to 13, then a gap from 14 to 23, then 24 to 32. The last card ends at 70, so columns 71 to
    // 80 stay blank as well.
    const int lefts[] = {5, 24, 43, 62};
    const std::string bar = "───────";
    for (int card = 0; card < 4; ++card) {
        SCOPED_TRACE(letters[card]);
        const int x = lefts[card];
        const std::string letter(1, letters[card]);
        EXPECT_EQ(TextAt(screen, 15, x, 9), "┌" + bar + "┐");
        EXPECT_EQ(TextAt(screen, 16, x, 9), "│       │");
        EXPECT_EQ(TextAt(screen, 17, x, 9), "│   " + letter + "   │");
        EXPECT_EQ(TextAt(screen, 18, x, 9), "│       │");
        EXPECT_EQ(TextAt(screen, 19, x, 9), "└" + bar + "┘");

        // The raised look comes from light top and left edges against dark right and bottom ones,
        // all on the same green. Two corners belong to the dark side, top right and bottom right;
        // the bottom left one is light, so the loops below stop or start one column in.
        const CellColour light{10, 2, false}, face{15, 2, false}, dark{0, 2, false};
        for (int col = x; col < x + 8; ++col)
            EXPECT_EQ(ColourAt(screen, 15, col), light) << "top edge, column " << col;
        EXPECT_EQ(ColourAt(screen, 15, x + 8), dark);
        for (int r = 16; r <= 18; ++r) {
            EXPECT_EQ(ColourAt(screen, r, x), light) << "left edge, row " << r;
            for (int col = x + 1; col < x + 8; ++col)
                EXPECT_EQ(ColourAt(screen, r, col), face) << "face, row " << r << " col " << col;
            EXPECT_EQ(ColourAt(screen, r, x + 8), dark) << "right edge, row " << r;
        }
        EXPECT_EQ(ColourAt(screen, 19, x), light);
        for (int col = x + 1; col <= x + 8; ++col)
            EXPECT_EQ(ColourAt(screen, 19, col), dark) << "bottom edge, column " << col;
    }
    for (int r = 15; r <= 19; ++r) {
        EXPECT_EQ(TextAt(screen, r, 1, 4), "    ") << "row " << r;
        for (int gap : {14, 33, 52})
            EXPECT_EQ(TextAt(screen, r, gap, 10), std::string(10, ' ')) << "row " << r;
        EXPECT_EQ(TextAt(screen, r, 71, 10), std::string(10, ' ')) << "row " << r;
    }
}

TEST(PrizeCard, PickTakesOnlyCardKeysInUpperCase) {
    struct Case {
        std::vector<const char*> keys;
        const char* card;
    };
    // The last key in each case is the one that must be taken. Those before it are not on a card,
    // in either case, and must be passed over without ending the wait.
    const Case cases[] = {
        {{"x", "1", "Q", "\r", "l"}, "L"},
        {{"o"}, "O"},
        {{"R"}, "R"},
        {{"s", "N", "d"}, "D"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.card);
        PhaseRun run(PlayerBytes("`2Tester", 5, 0),
                     DropFields{.name = "`4Sir `2Tester", .speed = "38400"});
        // Keys come ten seconds apart, so in the first case the "l" arrives at 43350. The clock
        // check below then proves that none of the four earlier keys was taken as the pick.
        double at = 43300;
        for (const char* key : c.keys)
            run.os.LineKeyAt(at += 10, key);
        ScriptDrawsUpTo(Deal{}.Phrase("FISTS"));
        GameState game;
        // A four-word phrase is left in the game, so the one-word FISTS must replace the first
        // word and also clear the other three.
        game.PuzzleWords = {"HOW", "ABOUT", "A", "PICNIC", ""};
        game.WordCount = 4;
        PickCard(game);
        EXPECT_TRUE(DrawsUsedUp()) << "one phrase draw";
        EXPECT_EQ(game.CardLetter, c.card);
        EXPECT_GE(run.os.now, at) << "waited for the card key";
        EXPECT_TRUE(run.os.lineKeys.empty());
        EXPECT_EQ(game.WordCount, 1);
        EXPECT_EQ(game.PuzzleWords, (std::array<std::string, 5>{"FISTS", "", "", "", ""}));

        // The prompt, then the screen cleared for the board.
        const std::string& line = run.os.line;
        // The last clear splits the output in two. What comes before it gives the screen with the
        // prompt; replaying it all gives the screen the board starts from.
        size_t clear = line.rfind("\x1b[2J");
        ASSERT_NE(clear, std::string::npos);
        TermScreen before;
        Feed(before, line.substr(0, clear));
        EXPECT_EQ(RowText(before, 22), "Pick one, Sir Tester");
        // "Pick one, " is ten characters, so the name starts at column 11 in its own colour 4, and
        // "Tester" at column 15 goes back to 2. The colour codes in the drop file's name set
        // colours and are not printed.
        EXPECT_EQ(ColourAt(before, 22, 1).fg, 2);
        EXPECT_EQ(ColourAt(before, 22, 11).fg, 4);
        EXPECT_EQ(ColourAt(before, 22, 15).fg, 2);
        TermScreen after;
        Feed(after, line);
        // RowText keeps the blanks at the start of a row, so this also fixes the title at column
        // 35.
        EXPECT_EQ(RowText(after, 1), std::string(34, ' ') + "KESTRO");
        EXPECT_EQ(RowText(after, 22), "");
    }
}

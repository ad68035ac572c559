#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "door/output.h"
#include "game/board.h"
#include "game/letter_reveal.h"
#include "game/pending_prizes.h"
#include "game/time_gauge.h"
#include "services/random.h"
#include "tests/harness/game_phase.h"

namespace {

const std::string NoLine(17, ' '); // row 11 of a one-line board
const std::string LaterWalk = " will show you all of those, too....";

struct Reveal : PhaseRun {
    GameState game;

    Reveal(int16_t lineCount, const std::string& line1, const std::string& line2, int turner = 1,
           double startTime = 12 * 3600.0)
        : PhaseRun() {
        os.now = startTime;
        game.LineCount = lineCount;
        game.PuzzleLine1 = line1;
        game.PuzzleLine2 = line2;
        DrawPuzzleBoard(lineCount, line1, line2);
        ScriptDraws(Deal{}.Turner(turner).Draws());
    }

    // False when the phase ended the visit instead of returning.
    bool Run() {
        return !GameEnds([&] { RevealLetters(game); });
    }
};

// The first walk ends where the gauge is drawn; the second runs from the
// vowel to the row clear that closes the phase.
int64_t FirstWalkTicks(const Reveal& r, double start) {
    return TickAt(r.os.TimeOf(At(14, 70))) - TickAt(start);
}
int64_t SecondWalkTicks(const Reveal& r) {
    const double from = r.os.TimeOf(LaterWalk);
    return TickAt(r.os.TimeOf(At(17, 1) + std::string(59, ' '))) - TickAt(from);
}

struct WalkCase {
    const char* name;
    int16_t lineCount;
    std::string line1, line2;
    int turnerDrawn;
    std::string turner;
    std::string picks;
    std::string givenShown1, givenShown2; // board squares after the first walk
    std::string allShown1, allShown2;     // and after the second
    int64_t firstTicks, secondTicks;
};

void PrintTo(const WalkCase& c, std::ostream* out) {
    *out << c.name;
}

class LetterRevealWalks : public testing::TestWithParam<WalkCase> {};

TEST_P(LetterRevealWalks, TurnEveryMatchingTileOnItsTrack) {
    const WalkCase& c = GetParam();
    Reveal r(c.lineCount, c.line1, c.line2, c.turnerDrawn);
    const double start = r.os.now;
    r.os.LineKeyAt(start + 1, c.picks);
    ASSERT_TRUE(r.Run());
    EXPECT_EQ(r.game.TurnerName, c.turner);
    EXPECT_EQ(r.game.ChosenLetters, c.picks);

    EXPECT_EQ(FirstWalkTicks(r, start), c.firstTicks);
    EXPECT_EQ(SecondWalkTicks(r), c.secondTicks);

    TermScreen before;
    r.ShowBefore(before, At(14, 70));
    EXPECT_EQ(RowText(before, 17), c.turner + " will show you L,N,R,S,T, and the E's...");
    const int name = static_cast<int>(c.turner.size());
    // Name, letters and the E in light green; the words between in green.
    std::vector<std::pair<int, int>> colours = {
        {1, 10}, {name + 2, 2}, {name + 25, 2}, {name + 35, 10}, {name + 36, 2}};
    for (int i = 0; i < 5; ++i) {
        colours.emplace_back(name + 16 + 2 * i, 10);
        colours.emplace_back(name + 17 + 2 * i, 2);
    }
    for (auto [col, fg] : colours)
        EXPECT_EQ(ColourAt(before, 17, col), (CellColour{fg, 0, false})) << "column " << col;
    EXPECT_EQ(Squares(before, 6), c.givenShown1);
    EXPECT_EQ(Squares(before, 11), c.givenShown2);

    TermScreen after;
    r.Show(after);
    EXPECT_EQ(Squares(after, 6), c.allShown1);
    EXPECT_EQ(Squares(after, 11), c.allShown2);
    for (int row : {6, 11})
        for (int cell = 1; cell <= BoardCells; ++cell) {
            const int col = CellColumn(cell);
            const std::string shown = TextAt(after, row, col, 1);
            if (shown.size() == 1 && shown[0] >= 'A' && shown[0] <= 'Z') {
                EXPECT_EQ(ColourAt(after, row, col), (CellColour{0, 7, false}))
                    << "row " << row << " cell " << cell;
            }
        }
    // Both walks ran on the track under the last line; the walker rests at
    // column 76 and the other track is untouched.
    const int track = TrackRow(c.lineCount), other = c.lineCount == 2 ? 8 : 13;
    EXPECT_EQ(TextAt(after, track, 1, 80), std::string(75, ' ') + Face + std::string(4, ' '));
    EXPECT_EQ(ColourAt(after, track, 76), (CellColour{14, 0, false}));
    EXPECT_EQ(RowText(after, other), "");
    for (int row : {17, 19, 21})
        EXPECT_EQ(Message(after, row), "") << "row " << row;
}

// First walk: 77 steps of 2 ticks and 5 per given letter turned; second:
// 75 steps and 5 per chosen letter turned.
INSTANTIATE_TEST_SUITE_P(
    LetterReveal, LetterRevealWalks,
    testing::Values(
        // LEATHER VEST holds 8 given letters; H, V and A one each, B none.
        WalkCase{"OneLine", 1, "LEATHER VEST", "", 1, "Fenzi", "HVBA", "LE#T#ER_#EST_____", NoLine,
                 "LEATHER_VEST_____", NoLine, 154 + 5 * 8, 150 + 5 * 3},
        // 6 + 5 given letters; C, H, V, O turn 2 + 1 + 1 + 2.
        WalkCase{"TwoLines", 2, "CAVERNS OF THE", "CREATORS", 11, "Merivan", "CHVO",
                 "###ERNS_##_T#E___", "#RE#T#RS_________", "C#VERNS_O#_THE___", "CRE#TORS_________",
                 154 + 5 * 11, 150 + 5 * 6}),
    [](const testing::TestParamInfo<WalkCase>& row) { return row.param.name; });

// A tile turns in the step the walker leaves its middle column, line 1
// before line 2, each turn holding the walker for 5 ticks.
TEST(LetterReveal, TurnsLineOneThenLineTwoAsTheWalkerLeavesTheCell) {
    Reveal r(2, "CAVERNS OF THE", "CREATORS");
    r.os.LineKeyAt(r.os.now + 1, "CHVO");
    ASSERT_TRUE(r.Run());
    const std::string yellow = AnsiColour(14, 0), tile = AnsiColour(0, 7);
    const std::string cell5 = At(13, 23) + " " + At(13, 22) + "\x02" + tile + At(6, 23) + "R" +
                              yellow + tile + At(11, 23) + "T" + yellow;
    ASSERT_NE(r.os.line.find(cell5), std::string::npos);
    EXPECT_EQ(TickAt(r.os.TimeOf(At(11, 23) + "T")) - TickAt(r.os.TimeOf(At(6, 23) + "R")), 5);
}

TEST(LetterReveal, ChoiceTakesOnlyFittingNewLetters) {
    Reveal r(1, "LEATHER VEST", "");
    // Typed ahead: a special key whose scan code reads as H, given letters and
    // vowels offered as consonants, repeats, lower case, a consonant and E
    // offered as the vowel.
    r.os.KeyAt(r.os.now + 1, std::string("\0H", 2));
    r.os.LineKeyAt(r.os.now + 1, "LAbBSmUMpzEo");
    ASSERT_TRUE(r.Run());
    EXPECT_EQ(r.game.ChosenLetters, "BMPO");
    EXPECT_TRUE(r.os.lineKeys.empty());

    // The screen as the vowel came, before the clean-up emptied the tube.
    TermScreen screen;
    r.ShowBefore(screen, At(15, 71) + " ");
    EXPECT_EQ(Message(screen, 17), "Tester, you choose 3 more consonants...");
    EXPECT_EQ(Message(screen, 19), "    Which ones B,M,P,?");
    EXPECT_EQ(Message(screen, 21), "And finally a vowel, Tester?");
    for (int col : {16, 18, 20}) {
        EXPECT_EQ(ColourAt(screen, 19, col), (CellColour{10, 0, false})) << "column " << col;
        EXPECT_EQ(ColourAt(screen, 19, col + 1), (CellColour{2, 0, false})) << "column " << col;
    }
    EXPECT_EQ(ColourAt(screen, 17, 1), (CellColour{2, 0, false}));
}

// The gauge runs on one clock from the first poll to the vowel: picks do not
// restart it. After the vowel the tube is emptied and the count cleared.
TEST(LetterReveal, PicksDoNotRestartTheGauge) {
    Reveal r(1, "LEATHER VEST", "");
    const double choice = static_cast<double>(TickAt(r.os.now) + 154 + 5 * 8) / TicksPerSecond;
    r.os.LineKeyAt(choice + 2.0, "B");
    r.os.LineKeyAt(choice + 4.0, "M");
    r.os.LineKeyAt(choice + 5.5, "P");
    r.os.LineKeyAt(choice + 7.0, "O");
    ASSERT_TRUE(r.Run());
    EXPECT_EQ(r.game.ChosenLetters, "BMPO");
    EXPECT_GT(r.GaugeStep(1), 0);
    EXPECT_GT(r.GaugeStep(2), 0);
    EXPECT_LT(r.GaugeStep(3), 0);
    EXPECT_EQ(Gauge.TimeoutCount, 0);

    // The tube is empty again; its top edge and the bulb stay.
    TermScreen screen;
    r.Show(screen);
    for (int row = 15; row <= 21; ++row)
        EXPECT_EQ(TextAt(screen, row, 71, 1), " ") << "row " << row;
    EXPECT_EQ(TextAt(screen, 14, 71, 1), "\u2500");
    EXPECT_EQ(TextAt(screen, 22, 71, 1), "\u2588");
}

// A caller who never types: a gauge step about every 3 seconds, the eighth
// loses the game. The clock runs on past midnight, so a choice that spans
// it ends on time as well.
class LetterRevealUntyped : public testing::TestWithParam<double> {};

TEST_P(LetterRevealUntyped, LosesByTimeAfterEightSteps) {
    Reveal r(1, "LEATHER VEST", "", 1, GetParam());
    const double more = r.os.now + 300;
    r.os.LineKeyAt(more, " ");
    EXPECT_FALSE(r.Run());

    const double choice = r.os.TimeOf("Which ones ?");
    ASSERT_GT(choice, 0);
    for (int k = 1; k <= 8; ++k)
        EXPECT_NEAR(r.GaugeStep(k) - choice, 3.0 * k, 0.6) << "step " << k;
    EXPECT_GE(r.os.TimeOf("Escorting you back"), more);
    EXPECT_NE(r.os.TimeOf("Just a little too slow..."), -1);
    EXPECT_EQ(r.os.TimeOf("And finally a vowel"), -1);
    EXPECT_EQ(r.os.TimeOf(LaterWalk), -1);
    EXPECT_EQ(r.game.ChosenLetters, "");
    EXPECT_EQ(Pending.gold + Pending.experience + Pending.consolation + Pending.skillUses +
                  Pending.hitpoints,
              0);
    EXPECT_FALSE(r.host.Exists("MAIL0.DAT"));
    EXPECT_FALSE(r.host.Exists("LogNow.TXT"));
    EXPECT_TRUE(r.host.Exists("KESTRO.DTE"));
}

INSTANTIATE_TEST_SUITE_P(LetterReveal, LetterRevealUntyped,
                         testing::Values(12 * 3600.0, 86400.0 - 12),
                         [](const testing::TestParamInfo<double>& row) {
                             return row.param < 86000 ? std::string("AtNoon")
                                                      : std::string("AcrossMidnight");
                         });

// A key that comes in the very poll of a gauge step is taken, and the next
// interval starts at the step; in the poll of the eighth it is lost.
TEST(LetterReveal, KeyInThePollOfAGaugeStep) {
    double steps[9] = {};
    {
        Reveal r(1, "LEATHER VEST", "");
        r.os.LineKeyAt(r.os.now + 300, " ");
        ASSERT_FALSE(r.Run());
        for (int k = 1; k <= 8; ++k)
            steps[k] = r.GaugeStep(k);
    }
    {
        Reveal r(1, "LEATHER VEST", "");
        r.os.LineKeyAt(steps[1], "B");
        r.os.LineKeyAt(r.os.now + 300, " ");
        ASSERT_FALSE(r.Run());
        EXPECT_EQ(r.game.ChosenLetters, "B");
        EXPECT_EQ(r.GaugeStep(1), steps[1]);
        EXPECT_EQ(r.os.TimeOf(At(19, 16) + AnsiColour(10, 0) + "B"), steps[1]);
        EXPECT_GT(r.GaugeStep(2) - steps[1], 2.5);
        EXPECT_LT(r.GaugeStep(2) - steps[1], 3.6);
    }
    {
        Reveal r(1, "LEATHER VEST", "");
        const double more = r.os.now + 300;
        r.os.LineKeyAt(steps[8], "B");
        r.os.LineKeyAt(more, " ");
        ASSERT_FALSE(r.Run());
        EXPECT_EQ(r.GaugeStep(8), steps[8]);
        EXPECT_EQ(r.game.ChosenLetters, "");
        EXPECT_EQ(r.os.line.find(At(19, 16) + AnsiColour(10, 0) + "B"), std::string::npos);
        // The <MORE> wait did not take it either.
        EXPECT_GE(r.os.TimeOf("Escorting you back"), more);
    }
}

} // namespace

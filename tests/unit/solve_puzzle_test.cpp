#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "door/output.h"
#include "game/board.h"
#include "game/solve_puzzle.h"
#include "game/time_gauge.h"
#include "tests/harness/game_phase.h"

namespace {

struct Solve : PhaseRun {
    GameState game;

    Solve(int16_t lineCount, const std::string& line1, const std::string& line2,
          const std::string& chosen = "BCDA") {
        game.LineCount = lineCount;
        game.PuzzleLine1 = line1;
        game.PuzzleLine2 = line2;
        game.TurnerName = "Fenzi";
        game.ChosenLetters = chosen;
        DrawPuzzleBoard(lineCount, line1, line2);
        TimeGauge();
    }

    // Solved or not; nothing when the visit ended instead.
    std::optional<bool> Run() {
        std::optional<bool> solved;
        if (GameEnds([&] { solved = SolvePuzzle(game); })) return std::nullopt;
        return solved;
    }
};

TEST(SolvePuzzle, NothingHiddenAsksNothingAndCountsSolved) {
    Solve s(1, "LEATHER VEST", "", "HVBA");
    const double start = s.os.now;
    s.os.LineKeyAt(start + 1, "X");
    EXPECT_EQ(s.Run(), std::optional<bool>(true));
    EXPECT_TRUE(s.game.Solved);
    EXPECT_EQ(s.os.lineKeys.size(), 1u);
    // 75 steps of 2 ticks, well past 5 seconds, yet no wait and no time-out.
    EXPECT_EQ(TickAt(s.os.now) - TickAt(start), 150);
    EXPECT_EQ(s.GaugeStep(1), -1);

    TermScreen screen;
    s.Show(screen);
    EXPECT_EQ(TextAt(screen, 17, 1, 39), "Tester, when Fenzi points to a blank,  ");
    EXPECT_EQ(ColourAt(screen, 17, 1), (CellColour{2, 0, false}));
    EXPECT_EQ(ColourAt(screen, 17, 14), (CellColour{10, 0, false}));
    EXPECT_EQ(ColourAt(screen, 17, 20), (CellColour{2, 0, false}));
    EXPECT_EQ(Message(screen, 18), "you type the character that belongs there...");
    EXPECT_EQ(Squares(screen, 6), "#######_####_____"); // nothing echoed
    EXPECT_EQ(RowText(screen, 8), Face);

    TermScreen beforeWalk;
    s.ShowBefore(beforeWalk, AnsiColour(14, 0) + At(8, 76));
    EXPECT_EQ(CursorAt(beforeWalk), std::make_pair(20, 1));
}

// GEM with B, C, D and A chosen: M is asked first, then G. E is in the shown
// set, so it is never asked; no reveal ran here, so its tile stays solid.
struct KeyCase {
    const char* name;
    std::vector<std::string> reads; // what each read from the line brings
    std::string squares;
    bool solved;
    bool local = false; // typed on the sysop's keyboard instead, one key a read
};

void PrintTo(const KeyCase& c, std::ostream* out) {
    *out << c.name;
}

class SolvePuzzleKeys : public testing::TestWithParam<KeyCase> {};

TEST_P(SolvePuzzleKeys, EchoEveryKeyAndJudgeOnlyAtTheEnd) {
    const KeyCase& c = GetParam();
    Solve s(1, "GEM", "");
    const double start = s.os.now;
    for (const std::string& read : c.reads)
        (c.local ? s.os.localKeys : s.os.lineKeys).push_back({start + 0.1, read});
    EXPECT_EQ(s.Run(), std::optional<bool>(c.solved));
    EXPECT_TRUE(s.os.lineKeys.empty());
    EXPECT_TRUE(s.os.localKeys.empty());
    // A key is shown, never obeyed, on either terminal: no bell, no form
    // feed (a clear screen on the sysop's), no shift to another character set.
    EXPECT_EQ(s.os.line.find_first_of("\x07\x0c\x0e\x0f"), std::string::npos);
    EXPECT_EQ(s.os.local.find_first_of("\x07\x0c\x0e\x0f"), std::string::npos);
    for (const std::string& read : c.reads) {
        if (read.size() > 1) {
            EXPECT_EQ(s.os.line.find(read), std::string::npos);
        }
    }
    // Two echoes hold the walk 3 ticks each.
    EXPECT_EQ(TickAt(s.os.now) - TickAt(start), 150 + 2 * 3);

    TermScreen screen;
    s.Show(screen);
    EXPECT_EQ(Squares(screen, 6), c.squares);
    for (int cell : {1, 3})
        EXPECT_EQ(ColourAt(screen, 6, CellColumn(cell)), (CellColour{0, 7, false}));
    EXPECT_EQ(ColourAt(screen, 8, 1), (CellColour{14, 0, false}));
}

INSTANTIATE_TEST_SUITE_P(
    SolvePuzzle, SolvePuzzleKeys,
    testing::Values(
        KeyCase{"UpperCase", {"MG"}, "G#M______________", true},
        KeyCase{"LowerCaseEchoedUpper", {"mg"}, "G#M______________", true},
        KeyCase{"DigitEchoedAndWrong", {"M1"}, "1#M______________", false},
        KeyCase{"PunctuationEchoedAndWrong", {".G"}, "G#.______________", false},
        KeyCase{"OneWrongThenRightStillLoses", {"XG"}, "G#X______________", false},
        // Keys with no glyph: a blank tile, and wrong.
        KeyCase{"FormFeedAndBell", {"\x0c\x07"}, " # ______________", false},
        KeyCase{"ShiftOutAndIn", {"\x0e\x0f"}, " # ______________", false},
        KeyCase{"LoneEscThenLetter", {"\x1b", "G"}, "G# ______________", false},
        // An escape sequence from the caller's terminal is one key.
        KeyCase{"ArrowThenLetter", {"\x1b[A", "G"}, "G# ______________", false},
        KeyCase{"ArrowAndLetterInOneRead", {"\x1b[AG"}, "G# ______________", false},
        KeyCase{"ApplicationArrows", {"\x1bOA\x1bOB"}, " # ______________", false},
        KeyCase{"CtrlArrowAndFunctionKey", {"\x1b[1;5A\x1b[15~"}, " # ______________", false},
        KeyCase{"LateCursorReport", {"\x1b[24;80RG"}, "G# ______________", false},
        KeyCase{
            "LocalFunctionKey", {std::string("\0H", 2), "G"}, "G# ______________", false, true}),
    [](const testing::TestParamInfo<KeyCase>& row) { return row.param.name; });

// Every hidden character is asked once, in walk order; the gap between words
// and the cells past a line's end never are. Keys 1, 2, 3 ... show the order.
struct OrderCase {
    const char* name;
    int16_t lineCount;
    std::string line1, line2;
    std::string keys; // one for each character to ask
    std::string squares1, squares2;
    int pointerCol; // where the pointer rests on row 8
    int64_t ticks;
};

void PrintTo(const OrderCase& c, std::ostream* out) {
    *out << c.name;
}

class SolvePuzzleOrder : public testing::TestWithParam<OrderCase> {};

TEST_P(SolvePuzzleOrder, AsksEachHiddenCharacterInWalkOrder) {
    const OrderCase& c = GetParam();
    Solve s(c.lineCount, c.line1, c.line2);
    const double start = s.os.now;
    s.os.LineKeyAt(start + 0.1, c.keys);
    s.os.LineKeyAt(start + 0.1, "9"); // one more than there is to ask
    EXPECT_EQ(s.Run(), std::optional<bool>(false));
    ASSERT_EQ(s.os.lineKeys.size(), 1u);
    EXPECT_EQ(s.os.lineKeys.front().bytes, "9");
    EXPECT_EQ(TickAt(s.os.now) - TickAt(start), c.ticks);

    TermScreen screen;
    s.Show(screen);
    EXPECT_EQ(Squares(screen, 6), c.squares1);
    EXPECT_EQ(Squares(screen, 11), c.squares2);
    EXPECT_EQ(TextAt(screen, 8, 1, 80),
              std::string(static_cast<size_t>(c.pointerCol - 1), ' ') + Face +
                  std::string(static_cast<size_t>(80 - c.pointerCol), ' '));
    EXPECT_EQ(RowText(screen, 13), "");
    for (int row = 9; row <= 12; ++row)
        EXPECT_EQ(TextAt(screen, row, 1, 4), "    ") << "row " << row;
}

INSTANTIATE_TEST_SUITE_P(
    SolvePuzzle, SolvePuzzleOrder,
    testing::Values(
        // Right to left: 75 steps, 4 echoes.
        OrderCase{"OneLine", 1, "HI KU", "", "1234", "43_21____________", std::string(17, ' '), 1,
                  75 * 2 + 4 * 3},
        // Line 2 right to left, the climb, line 1 left to right: 73 + 4 + 73
        // steps (the last step of the climb has no pause), 7 echoes.
        OrderCase{"TwoLines", 2, "HI KU", "MOP", "1234567", "45_67____________",
                  "321______________", 76, 73 * 2 + 4 * 2 + 73 * 2 + 7 * 3}),
    [](const testing::TestParamInfo<OrderCase>& row) { return row.param.name; });

// The climb up column 3 keeps yellow, pauses after each move but the last,
// and on the way back the pointer stands one column right of the square.
TEST(SolvePuzzle, TwoLineWalkClimbsAndAsksBehindThePointer) {
    Solve s(2, "HI KU", "MOP");
    s.os.LineKeyAt(s.os.now + 0.1, "1234567");
    ASSERT_EQ(s.Run(), std::optional<bool>(false));
    const std::string climb = At(13, 3) + " " + At(12, 3) + "\x02" + At(12, 3) + " " + At(11, 3) +
                              "\x02" + At(11, 3) + " " + At(10, 3) + "\x02" + At(10, 3) + " " +
                              At(9, 3) + "\x02" + At(9, 3) + " " + At(8, 3) + "\x02" +
                              AnsiColour(14, 0) + At(8, 3) + " " + At(8, 4) + "\x02";
    EXPECT_NE(s.os.line.find(climb), std::string::npos);
    EXPECT_EQ(TickAt(s.os.TimeOf(At(8, 3) + "\x02")) - TickAt(s.os.TimeOf(At(12, 3) + "\x02")), 8);
    EXPECT_EQ(s.os.TimeOf(At(8, 4) + "\x02"), s.os.TimeOf(At(8, 3) + "\x02"));
    const std::string firstOfLineOne =
        At(8, 7) + " " + At(8, 8) + "\x02" + AnsiColour(0, 7) + At(6, 7) + "4";
    EXPECT_NE(s.os.line.find(firstOfLineOne), std::string::npos);
}

// The walk the game and the test player follow: one square per move with no
// jump, each tile of each line asked once from the track under it, the lower
// line right to left and line 1 of two left to right.
TEST(SolvePuzzle, WalkMovesOneSquareAtATimeAndAsksEveryTileOnce) {
    for (int lineCount : {1, 2}) {
        SCOPED_TRACE(lineCount);
        const std::vector<PointerStep> walk = SolvingWalk(lineCount);
        ASSERT_FALSE(walk.empty());
        std::vector<int> asked[3];
        for (size_t i = 0; i < walk.size(); ++i) {
            const PointerStep& s = walk[i];
            EXPECT_EQ(std::abs(s.row - s.leftRow) + std::abs(s.column - s.leftColumn), 1)
                << "step " << i;
            if (i > 0) {
                EXPECT_EQ(s.leftRow, walk[i - 1].row) << "step " << i;
                EXPECT_EQ(s.leftColumn, walk[i - 1].column) << "step " << i;
            }
            if (s.askLine == 0) continue;
            EXPECT_EQ(s.row, TrackRow(s.askLine)) << "step " << i;
            if (const int cell = CellAtColumn(s.askColumn)) asked[s.askLine].push_back(cell);
        }
        std::vector<int> leftward, rightward;
        for (int c = BoardCells; c >= 1; --c)
            leftward.push_back(c);
        rightward.assign(leftward.rbegin(), leftward.rend());
        EXPECT_EQ(asked[1], lineCount == 2 ? rightward : leftward);
        EXPECT_EQ(asked[2], lineCount == 2 ? leftward : std::vector<int>{});
    }
}

// Where the spilling block is drawn, in order, from the stream after `from`:
// "row,col" and '#' for a full block or '_' for a lower half block.
std::vector<std::string> BlockPath(const std::string& line, size_t from) {
    static const std::regex drawn("\x1b\\[(\\d+);(\\d+)H(?:\x1b\\[[0-9;]*m)?([\xDB\xDC])");
    std::vector<std::string> path;
    const std::string rest = line.substr(from);
    for (std::sregex_iterator m(rest.begin(), rest.end(), drawn), end; m != end; ++m)
        path.push_back((*m)[1].str() + "," + (*m)[2].str() + ((*m)[3] == "\xDB" ? "#" : "_"));
    return path;
}

// G of GEM on line 1 is asked only after the walk under line 2 and the
// climb, some 9 seconds in: one time-out on arrival, then one every 5 s.
TEST(SolvePuzzle, EightTimeoutsLoseByTime) {
    Solve s(2, "GEM", "STREET", "BCDA");
    const double more = s.os.now + 300;
    s.os.LineKeyAt(more, " ");
    EXPECT_EQ(s.Run(), std::nullopt);

    EXPECT_EQ(s.GaugeStep(1), s.os.TimeOf(At(8, 8) + "\x02"));
    for (int k = 2; k <= 8; ++k) {
        const double gap = s.GaugeStep(k) - s.GaugeStep(k - 1);
        EXPECT_GT(gap, 4.5) << "step " << k;
        EXPECT_LT(gap, 5.6) << "step " << k;
    }

    TermScreen seven;
    s.ShowBefore(seven, At(14, 71));
    for (int row = 15; row <= 21; ++row) {
        EXPECT_EQ(TextAt(seven, row, 71, 1), "\u2588") << "row " << row;
        EXPECT_EQ(ColourAt(seven, row, 71), (CellColour{12, 0, false})) << "row " << row;
    }
    EXPECT_EQ(TextAt(seven, 14, 70, 3), "\u250C\u2500\u2510");

    const size_t eighth = s.os.line.find(At(14, 71));
    const std::vector<std::string> path = {
        "14,71#", "14,70#", "14,69#", "15,69#", "16,68#", "17,68#", "18,68#", "19,68#", "20,68#",
        "21,68#", "22,67#", "22,66#", "22,65#", "22,64_", "22,63_", "22,62_", "22,61_"};
    EXPECT_EQ(BlockPath(s.os.line, eighth), path);
    // Seventeen 3-tick frames from the eighth block to <MORE>.
    EXPECT_EQ(TickAt(s.os.TimeOf("<MORE>")) - TickAt(s.GaugeStep(8)), 17 * 3);

    // Halfway down the side the block is light red; the drop turns red.
    TermScreen falling;
    s.ShowBefore(falling, "Just a little too slow...");
    EXPECT_EQ(Message(falling, 17), "The crowd of warriors groans...");
    EXPECT_EQ(TextAt(falling, 18, 68, 1), "\u2588");
    EXPECT_EQ(ColourAt(falling, 18, 68), (CellColour{12, 0, false}));
    TermScreen rolling;
    s.ShowBefore(rolling, AnsiColour(4, 0) + At(22, 63));
    EXPECT_EQ(TextAt(rolling, 22, 64, 1), "\u2584");
    EXPECT_EQ(ColourAt(rolling, 22, 64), (CellColour{12, 0, false}));

    TermScreen end;
    s.Show(end);
    EXPECT_EQ(Message(end, 17), "The crowd of warriors groans...");
    EXPECT_EQ(Message(end, 18), "");
    EXPECT_EQ(Message(end, 19), "Just a little too slow...");
    EXPECT_EQ(Message(end, 20), "");
    EXPECT_EQ(Message(end, 23), "<MORE>");
    for (int row : {17, 19, 23})
        EXPECT_EQ(ColourAt(end, row, 1), (CellColour{2, 0, false})) << "row " << row;
    EXPECT_EQ(TextAt(end, 22, 61, 13), "\u2584       \u2502\u2588\u2588\u2588\u2502");
    EXPECT_EQ(ColourAt(end, 22, 61), (CellColour{4, 0, false}));
    EXPECT_EQ(TextAt(end, 14, 69, 4), "   \u2510");
    for (int row = 15; row <= 20; ++row)
        EXPECT_EQ(TextAt(end, row, 68, 4), "  \u2502\u2588") << "row " << row;
    EXPECT_EQ(TextAt(end, 21, 68, 4), " \u250C\u2518\u2588");

    EXPECT_GE(s.os.TimeOf("Escorting you back to Other Places on the Test BBS"), more);
    EXPECT_FALSE(s.host.Exists("MAIL0.DAT"));
    EXPECT_FALSE(s.host.Exists("LogNow.TXT"));
    EXPECT_TRUE(s.host.Exists("KESTRO.DTE"));
}

// A key in the poll of a time-out is taken, unless that time-out is the
// eighth: then the game is over and the key is gone, <MORE> waits anew.
TEST(SolvePuzzle, KeyInThePollOfATimeout) {
    double steps[9] = {};
    {
        Solve s(1, "GEM", "");
        s.os.LineKeyAt(s.os.now + 300, " ");
        ASSERT_EQ(s.Run(), std::nullopt);
        for (int k = 1; k <= 8; ++k)
            steps[k] = s.GaugeStep(k);
    }
    {
        Solve s(1, "GEM", "");
        s.os.LineKeyAt(steps[1], "M");
        s.os.LineKeyAt(s.os.now + 300, " ");
        ASSERT_EQ(s.Run(), std::nullopt);
        EXPECT_EQ(s.GaugeStep(1), steps[1]);
        EXPECT_EQ(s.os.TimeOf(At(6, 15) + "M"), steps[1]);
        EXPECT_GT(s.GaugeStep(2) - steps[1], 4.5);
        EXPECT_LT(s.GaugeStep(2) - steps[1], 5.6);
    }
    {
        Solve s(1, "GEM", "");
        const double more = s.os.now + 300;
        s.os.LineKeyAt(steps[8], "G");
        s.os.LineKeyAt(more, " ");
        ASSERT_EQ(s.Run(), std::nullopt);
        EXPECT_EQ(s.GaugeStep(8), steps[8]);
        EXPECT_EQ(s.os.line.find(At(6, 15) + "G"), std::string::npos);
        EXPECT_GE(s.os.TimeOf("Escorting you back"), more);
    }
}

} // namespace

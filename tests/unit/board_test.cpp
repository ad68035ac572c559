/*
 * Draws the puzzle board with DrawPuzzleBoard and checks it in two ways. The parameterized cases
 * feed what was sent into a TermScreen and compare text and colours cell by cell; the last test
 * compares the raw bytes a local caller gets. Both rest on one geometry: a board line takes four
 * rows and the columns 5 to 73, which is 17 cells of four columns plus a closing frame column, 17
 * * 4 + 1 = 69.
 */
#include <gtest/gtest.h>

#include <string>

#include "door/output.h"
#include "game/board.h"
#include "tests/harness/game_phase.h"

namespace {

const std::string Full = "\xDB";
const std::string Shade = "\xB1\xB1\xB1";
const std::string Solid = "\xDB\xDB\xDB";

struct BoardCase {
    const char* name;
    int16_t lineCount;
    std::string line1, line2;
    // Per cell: '#' a letter tile, '_' a blank tile; empty: no line drawn.
    std::string tiles1, tiles2;
};

void PrintTo(const BoardCase& c, std::ostream* out) {
    *out << c.name;
}

class BoardTiles : public testing::TestWithParam<BoardCase> {};

// Every tile of a line, both of its rows: the tile's three columns, the
// frame column before it and the closing one, in their colours.
void ExpectLine(const TermScreen& screen, int top, const std::string& tiles) {
    std::string lower, upper;
    for (int i = 0; i < 69; ++i) {
        lower += "\u2584";
        upper += "\u2580";
    }
    EXPECT_EQ(TextAt(screen, top, 5, 69), lower);
    EXPECT_EQ(TextAt(screen, top + 3, 5, 69), upper);
    for (int row : {top, top + 3})
        for (int col : {5, 40, 73})
            EXPECT_EQ(ColourAt(screen, row, col), (CellColour{6, 0, false})) << row << "," << col;
    for (int row : {top + 1, top + 2}) {
        std::string seen;
        for (int c = 1; c <= BoardCells; ++c) {
            // Cell 1 has its frame in column 5 and its tile in 6 to 8; cell 17 has 69 and 70 to
            // 72, which leaves 73 for the closing frame.
            const int frame = 4 * c + 1;
            EXPECT_EQ(TextAt(screen, row, frame, 1), "\u2588") << "row " << row << " cell " << c;
            EXPECT_EQ(ColourAt(screen, row, frame), (CellColour{6, 0, false}));
            const std::string tile = TextAt(screen, row, frame + 1, 3);
            // A tile of mixed or other characters becomes '?', which no expected string holds, so
            // a half-drawn tile fails below with its position visible.
            seen += tile == "\u2588\u2588\u2588" ? '#' : tile == "\u2592\u2592\u2592" ? '_' : '?';
            for (int col = frame + 1; col <= frame + 3; ++col)
                EXPECT_EQ(ColourAt(screen, row, col), (CellColour{7, 0, false}));
        }
        EXPECT_EQ(seen, tiles) << "row " << row;
        EXPECT_EQ(TextAt(screen, row, 73, 1), "\u2588");
        EXPECT_EQ(ColourAt(screen, row, 73), (CellColour{6, 0, false}));
        EXPECT_EQ(TextAt(screen, row, 74, 1), " ");
        EXPECT_EQ(TextAt(screen, row, 4, 1), " ");
    }
}

TEST_P(BoardTiles, FillsSeventeenCellsPerLine) {
    const BoardCase& c = GetParam();
    PhaseRun round;
    DrawPuzzleBoard(c.lineCount, c.line1, c.line2);
    TermScreen screen;
    round.Show(screen);
    ExpectLine(screen, 4, c.tiles1);
    if (c.tiles2.empty()) {
        // Covers the gap in row 8 and the whole place of a second line, rows 9 to 12.
        for (int row = 8; row <= 13; ++row)
            EXPECT_EQ(RowText(screen, row), "") << "row " << row;
    } else {
        ExpectLine(screen, 9, c.tiles2);
        EXPECT_EQ(RowText(screen, 8), "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Board, BoardTiles,
    testing::Values(
        BoardCase{"SeventeenCharacters", 1, "THE VIOLET KNIGHT", "", "###_######_######", ""},
        BoardCase{"TwelveLetterWord", 1, "CONVERSATION", "", "############_____", ""},
        BoardCase{"TwoWordsOnOneLine", 1, "LEATHER VEST", "", "#######_####_____", ""},
        BoardCase{"TwoLines", 2, "CAVERNS OF THE", "CREATORS", "#######_##_###___",
                  "########_________"},
        // A stray second line of a one-line board stays off the screen.
        BoardCase{"OneLineIgnoresLineTwo", 1, "GEM", "DAGGER", "###______________", ""}),
    [](const testing::TestParamInfo<BoardCase>& row) { return row.param.name; });

// The exact stream of one line: the colour is set before every piece, so a
// terminal that missed a byte recovers at the next cell.
TEST(Board, ColourIsSetBeforeEveryPiece) {
    PhaseRun round(PlayerBytes("`2Tester", 5, 0), LocalCaller);
    DrawPuzzleBoard(1, "A B", "");
    const std::string frame = AnsiColour(6, 0);
    const std::string tile = AnsiColour(7, 0);
    std::string tileRow =
        frame + Full + tile + Solid + frame + Full + tile + Shade + frame + Full + tile + Solid;
    // A, the blank and B fill cells 1 to 3; the other 14 are shaded like that blank.
    for (int c = 4; c <= BoardCells; ++c)
        tileRow += frame + Full + tile + Shade;
    tileRow += frame + Full;
    const std::string expected = At(4, 5) + frame + std::string(69, '\xDC') + At(5, 5) + tileRow +
                                 At(6, 5) + tileRow + At(7, 5) + frame + std::string(69, '\xDF');
    EXPECT_EQ(round.os.local, expected);
    EXPECT_EQ(round.os.line, "");
}

} // namespace

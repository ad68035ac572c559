/*
 * Draws the board face down: for each line an upper edge, two identical tile rows and a lower
 * edge, where a character shows as a solid tile and a blank as a shaded one, so the phrase's shape
 * is seen but not its letters.
 */
#include "game/board.h"

#include "door/output.h"

namespace {

constexpr int FrameColour = 6;
constexpr int TileColour = 7;

void Edge(int row, char glyph) {
    DoorLocate(row, BoardColumn);
    DoorColour(FrameColour, 0);
    DoorPrint(std::string(BoardWidth, glyph));
}

void Cell(const char* tile) {
    DoorColour(FrameColour, 0);
    DoorPrint("\xDB");
    DoorColour(TileColour, 0);
    DoorPrint(tile);
}

void TileRow(int row, const std::string& line) {
    DoorLocate(row, BoardColumn);
    int cells = 0;
    for (char c : line) {
        if (cells == BoardCells) break;
        Cell(c == ' ' ? "\xB1\xB1\xB1" : "\xDB\xDB\xDB");
        ++cells;
    }
    // A line shorter than the board is filled up with shaded cells.
    for (; cells < BoardCells; ++cells)
        Cell("\xB1\xB1\xB1");
    DoorColour(FrameColour, 0);
    DoorPrint("\xDB");
}

} // namespace

void DrawPuzzleBoard(int16_t lineCount, const std::string& line1, const std::string& line2) {
    // A count other than 2 draws a single line.
    const int lines = lineCount == 2 ? 2 : 1;
    for (int n = 1; n <= lines; ++n) {
        const int top = BoardTop(n);
        const std::string& line = n == 1 ? line1 : line2;
        Edge(top, '\xDC');
        // Tiles are two rows high.
        TileRow(top + 1, line);
        TileRow(top + 2, line);
        Edge(top + 3, '\xDF');
    }
}

#pragma once
// The puzzle board: a brown frame of 17 tiles per line, every letter hidden.
#include <cstdint>
#include <string>

inline constexpr int BoardCells = 17;

// Screen column of the middle of cell c (1..17): where its letter shows.
constexpr int CellColumn(int c) {
    return 4 * c + 3;
}
// The cell whose middle column is col, or 0 for a column off the tiles.
constexpr int CellAtColumn(int col) {
    return (col - 3) % 4 == 0 && (col - 3) / 4 >= 1 && (col - 3) / 4 <= BoardCells ? (col - 3) / 4
                                                                                   : 0;
}
// Screen row where the letters of board line n (1 or 2) show.
constexpr int LetterRow(int n) {
    return n == 2 ? 11 : 6;
}

// The track under the last board line, where the turner and the pointer walk.
constexpr int TrackRow(int lineCount) {
    return lineCount == 2 ? 13 : 8;
}

void DrawPuzzleBoard(int16_t lineCount, const std::string& line1, const std::string& line2);

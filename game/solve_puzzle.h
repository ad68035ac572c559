#pragma once
// The caller types every character still hidden while a pointer walks the
// board against the gauge. True when every key was right.
#include <vector>

#include "game/game_state.h"

bool SolvePuzzle(GameState& game);

// One move of the solving pointer: it leaves one square for the next, then,
// on a track, asks the square of a board line at one column when that square
// hides a character.
struct PointerStep {
    int row, column;         // where the pointer now stands
    int leftRow, leftColumn; // the square it left, blanked
    int askLine;             // board line asked, 0 while climbing between the tracks
    int askColumn;           // the screen column asked on that line
    int waitTicks;           // the pause after the step
};
// Every move the pointer makes on a board of lineCount lines, in order.
std::vector<PointerStep> SolvingWalk(int lineCount);

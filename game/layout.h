#pragma once
// Splits the chosen phrase into the one or two lines of the puzzle board.
#include "game/game_state.h"

void LayoutPuzzle(GameState& game);

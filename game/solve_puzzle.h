#pragma once
// The caller types every character still hidden while a pointer walks the
// board against the gauge. True when every key was right.
#include "game/game_state.h"

bool SolvePuzzle(GameState& game);

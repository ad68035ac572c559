#pragma once
// The puzzle board: a brown frame of 17 tiles per line, every letter hidden.
#include <cstdint>
#include <string>

#include "game/screen_layout.h"

void DrawPuzzleBoard(int16_t lineCount, const std::string& line1, const std::string& line2);

#pragma once
// The hidden phrases of the bonus round, built into the program.
#include <cstdint>

#include "game/game_state.h"

struct PhraseRow {
    int16_t count;
    const char* words[4];
};

inline constexpr int PhraseRowCount = 298;
extern const PhraseRow PhraseTable[PhraseRowCount];

// Fills PuzzleWords/WordCount with row k (1-based), every slot emptied first.
void LoadPhraseRow(GameState& game, int k);

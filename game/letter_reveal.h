#pragma once
// The letter phase: the turner shows the given letters, the caller picks
// three consonants and a vowel against the gauge, and those are shown too.
#include "game/game_state.h"

inline constexpr const char* GivenLetters = "ELSTRN";

void RevealLetters(GameState& game);

#pragma once
// The end of the game: the picked card opened, the prize or the consolation
// due, and now and then a line in the host's news.
#include "game/game_state.h"

[[noreturn]] void ShowOutcome(GameState& game, bool solved);

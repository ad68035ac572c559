#pragma once
// The end of the game: the picked card opened, the prize or the consolation
// due, and now and then a line in the host's news.
#include "game/game_state.h"

// The prize the opened card holds, as drawn 1 to 4 whatever the card.
enum class PrizeKind { Gold = 1, SkillUses = 2, Experience = 3, Hitpoints = 4 };

void ShowOutcome(GameState& game, bool solved);

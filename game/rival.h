#pragma once
// The opening of the bonus round: the rival warrior, the invitation and the
// rival's story.
#include "game/game_state.h"

// Sets MailFileName and picks another player of the host game as the rival.
void FindRival(GameState& game);
// Returns when the caller accepts; a refusal ends the game (GameOver).
void InviteCaller(GameState& game);
// Draws the monster and the damage and tells how the rival was injured.
void TellRivalStory(GameState& game);

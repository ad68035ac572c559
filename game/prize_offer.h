#pragma once
// The four prizes on offer and the pick of a face-down card.
#include "game/game_state.h"

// Draws the amounts by the caller's level, shows them and the four cards.
void OfferPrizes(GameState& game);
// Chooses the phrase while the caller looks at the cards, then takes the card.
void PickCard(GameState& game);

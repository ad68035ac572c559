#pragma once
// The prizes due for this run, mailed to the host as soon as the outcome
// decides them.
#include <cstdint>

struct PendingPrizes {
    int32_t gold = 0;
    int16_t experience = 0;
    int16_t consolation = 0;
    int16_t skillUses = 0;
    int16_t hitpoints = 0;
};

// The game's (game/outcome.cpp); the entry resets it with every layer's.
extern PendingPrizes Pending;

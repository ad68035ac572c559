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

// The game's part of the run's one record, made anew with it.
extern PendingPrizes& Pending;

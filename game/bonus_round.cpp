#include "game/bonus_round.h"

#include "driver/return_to_host.h"

void PlayBonusRound() {
    ReturnToHost();
}

/*
 * Sets every prize due back to zero by assigning a fresh record.
 */
#include "game/pending_prizes.h"

PendingPrizes Pending;

void ResetPendingPrizes() {
    Pending = PendingPrizes{};
}

#pragma once
// The whole game of one visit: it returns after the outcome, or throws
// GameOver when the caller refuses or loses by time.
void PlayBonusRound();

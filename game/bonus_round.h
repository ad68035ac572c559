#pragma once
// The whole game of one visit. Every way out ends in ReturnToHost.
[[noreturn]] void PlayBonusRound();

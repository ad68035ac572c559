#pragma once
// The time gauge shared by the timed phases, and its clock.
#include <string>

#include "game/gauge_state.h"

void TimeGauge();
// One more time-out: a red step in the gauge; the eighth loses the game.
void CountTimeout();

// Starts a new interval at the clock rounded to the nearest whole second.
void StartGaugeInterval();
// Seconds since the interval began.
double GaugeSeconds();
// The moment an interval of this length runs out: the wait of a timed loop
// lasts until then unless a key comes.
double GaugeTimeoutMoment(double interval);
// One poll of a timed loop: the key first, then the clock, so a key that
// comes with the losing time-out is lost; at most one time-out per poll.
// Letters a to z come back in upper case.
std::string TimedKeyPoll(double interval);

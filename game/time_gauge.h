#pragma once
// The time gauge shared by the timed phases.
#include <cstdint>

struct GaugeState {
    int32_t TimerStart = 0; // whole seconds since midnight
    int16_t TimeoutCount = 0;
};

extern GaugeState Gauge;
void ResetGauge();

void TimeGauge();
// One more time-out: a red step in the gauge; the eighth loses the game.
void CountTimeout();

#pragma once
// Where the time gauge stands in this run.
#include <cstdint>

struct GaugeState {
    int32_t TimerStart = 0; // whole seconds since midnight
    int16_t TimeoutCount = 0;
};

// The game's (game/time_gauge.cpp); the entry resets it with every layer's.
extern GaugeState Gauge;

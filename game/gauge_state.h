#pragma once
// Where the time gauge stands in this run.
#include <cstdint>

struct GaugeState {
    int32_t TimerStart = 0; // whole seconds since midnight
    int16_t TimeoutCount = 0;
};

// The game's part of the run's one record, made anew with it.
extern GaugeState& Gauge;

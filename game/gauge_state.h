#pragma once
// Where the time gauge stands in this run.
#include <cstdint>

struct GaugeState {
    int32_t TimerStart = 0; // whole seconds since midnight
    int16_t TimeoutCount = 0;
};

// The run record's (services/run_state.h).
extern GaugeState& Gauge;

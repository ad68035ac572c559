#pragma once
// Everything a run keeps, every layer's, in one record: a run starts from a
// fresh one, value-initialised anew, so nothing one run leaves behind reaches
// the next (in-process runs of the tests included), and a field added to any
// layer's record is made anew with it. Each layer declares its familiar name
// (Door, Caller, Config, Pending, Gauge...) beside its type; run_state.cpp
// binds each to its member here.
#include "door/door_state.h"
#include "game/gauge_state.h"
#include "game/pending_prizes.h"
#include "services/run_state.h"

struct RunState {
    DoorState Door;
    ServiceState Services;
    PendingPrizes Pending;
    GaugeState Gauge;
};

// A fresh record for the run that starts; the platform's look-ups of the
// host's names and the queues it holds (handles to let go of) start afresh too.
void ResetRunState();

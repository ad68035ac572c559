#pragma once
// Everything a run knows, in one record: a run starts from a fresh one, so
// nothing one run leaves behind reaches the next (in-process runs of the
// tests included). The familiar names (Door, Caller, Config...) are bound to
// its members, each declared beside its type.
#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "door/door_state.h"
#include "game/gauge_state.h"
#include "game/pending_prizes.h"
#include "services/caller.h"
#include "services/random.h"
#include "services/settings.h"

struct RunState {
    DoorState Door;
    CallerValues Caller;
    Settings Config;
    // The directory of the program and of the host's files, ending in '/'.
    std::string ProgramDir;
    // Player.Dat as the start of the call read it, under its lock: the
    // caller's record and the rival's candidates.
    std::string Players;
    PendingPrizes Pending;
    GaugeState Gauge;
    // Markers this run has made and not yet removed.
    std::set<std::string> HeldMarkers;
    RandomState Random;
    // The caller's day as this run last read or wrote it in the daily record;
    // -1 before either.
    int64_t DayOnRecord = -1;
};

extern RunState ThisRun;

// A fresh record for the run that starts: the one reset.
void ResetRunState();

#pragma once
// What the shared services keep of a run: their part of the run's one
// record (driver/run_state.h), made anew with it. The familiar names
// (Caller, Config...) are bound to its members, each declared beside its type.
#include <cstdint>
#include <map>
#include <string>

#include "services/caller.h"
#include "services/random.h"
#include "services/settings.h"

struct ServiceState {
    CallerValues Caller;
    Settings Config;
    // The directory of the program and of the host's files, ending in '/'.
    std::string ProgramDir;
    // The rival's candidates, Player.Dat's first records as the start of the
    // call read them under its lock.
    std::string Players;
    // Markers this run holds, each with when it was made (the platform's
    // clock): one young enough is handed along to the next node waiting.
    std::map<std::string, double> HeldMarkers;
    RandomState Random;
    // The caller's day as this run last read or wrote it in the daily record;
    // -1 before either.
    int64_t DayOnRecord = -1;
};

extern ServiceState& ThisRun;

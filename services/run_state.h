#pragma once
// What the shared services keep of a run, in one record: a run starts from a
// fresh one, so nothing one run leaves behind reaches the next (in-process
// runs of the tests included). The familiar names (Caller, Config...) are
// bound to its members, each declared beside its type. The door's and the
// game's records are their own layers'; the entry resets them all at once.
#include <cstdint>
#include <set>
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
    // Markers this run has made and not yet removed.
    std::set<std::string> HeldMarkers;
    RandomState Random;
    // The caller's day as this run last read or wrote it in the daily record;
    // -1 before either.
    int64_t DayOnRecord = -1;
};

extern ServiceState ThisRun;

// A fresh record for the run that starts.
void ResetServiceState();

#include "services/run_state.h"

#include <utility>

#include "platform/files.h"

RunState ThisRun;

constinit DoorState& Door = ThisRun.Door;
constinit CallerValues& Caller = ThisRun.Caller;
constinit Settings& Config = ThisRun.Config;
constinit std::string& ProgramDir = ThisRun.ProgramDir;
constinit PendingPrizes& Pending = ThisRun.Pending;
constinit GaugeState& Gauge = ThisRun.Gauge;
constinit RandomState& Random = ThisRun.Random;

void ResetRunState() {
    RunState fresh;
    // Draws a test scripted since the last reset are for the run that starts
    // now; older ones are what an earlier run left unused.
    if (ThisRun.Random.scriptGiven) fresh.Random.scripted = std::move(ThisRun.Random.scripted);
    ThisRun = std::move(fresh);
    // The platform's look-ups of the host's names belong to the run too.
    ResetFileService();
}

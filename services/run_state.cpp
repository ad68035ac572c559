#include "services/run_state.h"

#include <utility>

ServiceState ThisRun;

constinit CallerValues& Caller = ThisRun.Caller;
constinit Settings& Config = ThisRun.Config;
constinit std::string& ProgramDir = ThisRun.ProgramDir;
constinit RandomState& Random = ThisRun.Random;

void ResetServiceState() {
    ServiceState fresh;
    // Draws a test scripted since the last reset are for the run that starts
    // now; older ones are what an earlier run left unused.
    if (ThisRun.Random.scriptGiven) fresh.Random.scripted = std::move(ThisRun.Random.scripted);
    ThisRun = std::move(fresh);
}

#include "driver/run_state.h"

#include <utility>

#include "platform/file_queue.h"
#include "platform/files.h"

namespace {
RunState Run;
} // namespace

constinit DoorState& Door = Run.Door;
constinit ServiceState& ThisRun = Run.Services;
constinit CallerValues& Caller = Run.Services.Caller;
constinit Settings& Config = Run.Services.Config;
constinit std::string& ProgramDir = Run.Services.ProgramDir;
constinit RandomState& Random = Run.Services.Random;
constinit PendingPrizes& Pending = Run.Pending;
constinit GaugeState& Gauge = Run.Gauge;

void ResetRunState() {
    RunState fresh;
    // Draws a test scripted since the last reset are for the run that starts
    // now; older ones are what an earlier run left unused.
    if (Run.Services.Random.scriptGiven)
        fresh.Services.Random.scripted = std::move(Run.Services.Random.scripted);
    Run = std::move(fresh);
    ResetFileService();
    LeaveQueues();
}

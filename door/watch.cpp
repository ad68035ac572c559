/*
 * Compares the clock with the end of the call and of a question's wait, and ends the run through
 * EndOutOfTime when either is reached. The two delays sleep in loops that test the clock again
 * after each wake, as a wake may come early.
 */
#include "door/watch.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "door/carrier.h"
#include "door/door_state.h"
#include "door/keys.h"
#include "door/lifecycle.h"
#include "door/local_screen.h"
#include "door/output.h"
#include "platform/platform.h"

namespace {

// The notice stands on a line of its own, in the door's warning colour.
[[noreturn]] void EndOutOfTime(const std::string& notice) {
    DoorNewline();
    DoorNewline();
    const std::string warning = "\x03"
                                "6";
    const std::string plain = "\x03"
                              "0";
    DoorPrint(warning + notice + plain);
    DoorNewline();
    DoorNewline();
    // Leaves the caller two seconds to read the notice before DoorEnd closes the line.
    PauseSeconds(2);
    ClearBottomRow();
    DoorEnd(EndTimeLimit);
}

} // namespace

void SetTimeLimit(int32_t seconds) {
    Door.EndTime = static_cast<int32_t>(std::lround(ClockSeconds() + seconds));
}

void CheckTimeLimit() {
    if (ClockSeconds() < Door.EndTime) return;
    EndOutOfTime("Time Has EXPIRED");
}

void SetIdleLimit(int32_t minutes) {
    Door.IdleMinutes = std::max(minutes, 0);
}

double IdleEnd() {
    // Infinity keeps CheckIdle from firing and never wins the minimum that DoorInput takes with
    // EndTime.
    if (Door.IdleMinutes == 0) return std::numeric_limits<double>::infinity();
    return ClockSeconds() + 60.0 * Door.IdleMinutes;
}

void CheckIdle(double idleEnd) {
    if (ClockSeconds() < idleEnd) return;
    const int32_t minutes = Door.IdleMinutes;
    EndOutOfTime("No key for " + std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes") +
                 "... back to the game you go.");
}

void PauseSeconds(int16_t seconds) {
    double end = std::round(ClockSeconds()) + seconds;
    for (;;) {
        CarrierCheck();
        // The key is read and dropped, so typing during the pause does not shorten it.
        DoorInkey();
        if (ClockSeconds() >= end) return;
        ModemFlush();
        Os().WaitForInput(TickTimeReaching(end));
    }
}

// Unlike PauseSeconds, this reads no key, so what is typed meanwhile stays for a later poll.
void WaitTicks(int16_t ticks) {
    if (ticks <= 0) return;
    int64_t target = TickCount() + ticks;
    double when = TickStart(target);
    while (TickCount() < target) {
        EndWhenSignalled();
        ModemFlush();
        Os().SleepUntil(when);
    }
}

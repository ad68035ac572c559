#include "door/watch.h"

#include <cmath>

#include "door/carrier.h"
#include "door/door_state.h"
#include "door/keys.h"
#include "door/lifecycle.h"
#include "door/local_screen.h"
#include "door/output.h"
#include "platform/platform.h"

void SetTimeLimit(int32_t seconds) {
    Door.EndTime = static_cast<int32_t>(std::lround(ClockSeconds() + seconds));
}

void CheckTimeLimit() {
    if (ClockSeconds() < Door.EndTime) return;
    DoorNewline();
    DoorNewline();
    DoorPrint("\x03"
              "6Time Has EXPIRED\x03"
              "0");
    DoorNewline();
    DoorNewline();
    PauseSeconds(2);
    ClearBottomRow();
    DoorEnd(EndTimeLimit);
}

void PauseSeconds(int16_t seconds) {
    double end = std::round(ClockSeconds()) + seconds;
    for (;;) {
        CarrierCheck();
        DoorInkey();
        if (ClockSeconds() >= end) return;
        ModemFlush();
        Os().WaitForInput(TickTimeReaching(end));
    }
}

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

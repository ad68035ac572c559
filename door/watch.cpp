#include "door/watch.h"

#include <cmath>

#include "door/door_state.h"
#include "door/input.h"
#include "door/lifecycle.h"
#include "door/local_screen.h"
#include "door/output.h"
#include "platform/platform.h"

void EndWhenSignalled() {
    if (Os().EndRequested()) DoorEnd(EndHangUp);
}

bool CarrierCheck() {
    EndWhenSignalled();
    if (Door.LocalMode) return true;
    if (!Os().PortCarrierLost()) return true;
    ScreenForeground(12);
    ScreenNewline();
    ScreenLine(CentreText("(**CARRIER DROPPED**)"));
    ScreenForeground(7);
    DoorEnd(EndHangUp);
}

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

std::string CentreText(const std::string& text) {
    int visible = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == 0x03) {
            ++i;
            continue;
        }
        ++visible;
    }
    int pad = 39 - visible / 2;
    return std::string(pad > 0 ? static_cast<size_t>(pad) : 0, ' ') + text;
}

void ClearBottomRow() {
    ScreenSaveCursor();
    ScreenColour(7, 0);
    ScreenLocate(25, 1);
    ScreenPrint(std::string(80, ' '));
    ScreenRestoreCursor();
}

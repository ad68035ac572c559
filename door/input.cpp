#include "door/input.h"

#include <algorithm>

#include "door/carrier.h"
#include "door/door_state.h"
#include "door/keys.h"
#include "door/lifecycle.h"
#include "door/local_screen.h"
#include "door/output.h"
#include "door/printable.h"
#include "door/watch.h"
#include "platform/platform.h"

const std::string DefaultKeySet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz1234567890 ?.,';:][}{=+-_)(*&^%$#@!\\|"
    "\x08\r";

std::string DoorInput(const std::string& allowed) {
    const std::string& keys = allowed.empty() ? DefaultKeySet : allowed;
    DoorPrint(" ");
    std::string key;
    double idleEnd = IdleEnd();
    for (;;) {
        CarrierCheck();
        key = DoorInkey();
        CheckTimeLimit();
        if (!key.empty() && keys.find(key) != std::string::npos) break;
        // Any key, taken or not, shows the caller is still there.
        if (!key.empty()) idleEnd = IdleEnd();
        CheckIdle(idleEnd);
        // Nothing but a key or the end of the caller's time or patience can
        // change the answer.
        if (key.empty()) DoorIdle(TickTimeReaching(std::min<double>(Door.EndTime, idleEnd)));
    }
    DoorPrint(" ");
    DoorNewline();
    return key;
}

void DoorIdle(double until) {
    // With the line open the caller can still type; a run with nothing but a
    // finished local input has no key left to wait for: its caller is gone.
    if (Door.PortState != PortStatus::Open && Os().LocalInputEnded()) DoorEnd(EndHangUp);
    ModemFlush();
    Os().WaitForInput(std::max(until, TickStart(TickCount() + 1)));
}

std::string LocalKeyWait() {
    for (;;) {
        EndWhenSignalled();
        std::string key = Os().LocalKey();
        if (!key.empty()) return key;
        // A script of answers that has run out has said all it meant to.
        if (Os().LocalInputEnded()) DoorEnd();
        DoorIdle(Os().Now() + 3600);
    }
}

std::string LocalLineInput() {
    std::string line;
    for (;;) {
        std::string key = LocalKeyWait();
        if (key == "\r" || key == "\n") break;
        if (key == "\x08") {
            if (!line.empty()) {
                line.pop_back();
                ScreenPrint("\x08 \x08");
            }
            continue;
        }
        if (key.size() != 1 || !ShownByte(key[0])) continue;
        line += key;
        ScreenPrint(key);
    }
    ScreenNewline();
    return line;
}

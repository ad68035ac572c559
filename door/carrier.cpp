#include "door/carrier.h"

#include "door/centre_text.h"
#include "door/door_state.h"
#include "door/lifecycle.h"
#include "door/local_screen.h"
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

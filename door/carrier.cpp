/*
 * Turns a pending end request or a lost carrier into DoorEnd, the request first; a local call
 * skips the carrier test and its notice.
 */
#include "door/carrier.h"

#include "door/centre_text.h"
#include "door/door_state.h"
#include "door/lifecycle.h"
#include "door/local_screen.h"
#include "platform/platform.h"

void EndWhenSignalled() {
    if (Os().EndRequested()) DoorEnd(EndHangUp);
}

void CarrierCheck() {
    EndWhenSignalled();
    if (Door.LocalMode || !Os().PortCarrierLost()) return;
    ScreenForeground(12);
    ScreenNewline();
    ScreenLine(CentreText("(**CARRIER DROPPED**)"));
    ScreenForeground(7);
    DoorEnd(EndHangUp);
}

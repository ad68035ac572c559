/*
 * Draws a farewell over the title screen, waits for one key and hands control to ReturnToHost.
 */
#include "driver/already_played.h"

#include "door/input.h"
#include "door/output.h"
#include "driver/return_to_host.h"
#include "game/title_screen.h"
#include "host/text.h"

void AlreadyPlayedScreen() {
    DrawTitleScreen();
    DoorLocate(5, 0);
    DoorColour(2, 0);
    DoorPrint("You feel just a little dizzy...");
    DoorLocate(6, 1);
    DoorPrint("Could be that there's been enough spinning today...");
    DoorLocate(8, 1);
    DoorPrint("Might be a better chance tomorrow...");
    DoorLocate(10, 1);
    DoorPrint("Press a key, ");
    PrintCallerName(14);
    // The default key set applies, so Escape, for one, leaves the question waiting.
    DoorInput();
    ReturnToHost();
}

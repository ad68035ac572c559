#include "driver/return_to_host.h"

#include "door/lifecycle.h"
#include "door/output.h"
#include "door/watch.h"
#include "game/title_screen.h"
#include "services/daily_record.h"
#include "services/settings.h"

void ReturnToHost() {
    DrawTitleScreen();
    DoorLocate(5, 1);
    DoorPrint("Escorting you back to Other Places on " + Config.BbsName);
    WaitTicks(36);
    // Again, though a game recorded it with its board: a visit that ends
    // after midnight uses up the new day. The game mailed its prize itself.
    WriteDailyRecord();
    DoorCls();
    DoorLocate(1, 1);
    DoorColour(7, 0);
    DoorEnd();
}

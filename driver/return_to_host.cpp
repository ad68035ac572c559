#include "driver/return_to_host.h"

#include "door/lifecycle.h"
#include "door/output.h"
#include "door/watch.h"
#include "driver/daily_record.h"
#include "driver/settings.h"
#include "driver/start_call.h"
#include "game/news_mail.h"
#include "host/text.h"

void ReturnToHost() {
    DrawTitleScreen();
    DoorLocate(5, 1);
    DoorPrint("Escorting you back to Other Places on " + Config.BbsName);
    WaitTicks(36);
    MailPrizes();
    WriteDailyRecord();
    DoorCls();
    DoorLocate(1, 1);
    DoorColour(7, 0);
    DoorEnd();
}

/*
 * Takes at most one key per poll; a local key leaves the modem, its carrier check included, for a
 * later poll.
 */
#include "door/keys.h"

#include "door/carrier.h"
#include "door/door_state.h"
#include "platform/platform.h"

std::string DoorInkey() {
    std::string key = Os().LocalKey();
    if (key.empty() && !Door.LocalMode) key = ModemInkey();
    return key;
}

std::string ModemInkey() {
    CarrierCheck();
    if (Os().PortDataWaiting()) return Os().PortReadKey();
    return "";
}

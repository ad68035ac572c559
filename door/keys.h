#pragma once
// One key, without waiting: the local keyboard first, then the modem.
#include <string>

// "" when no key is waiting; the local keyboard alone on a local call.
std::string DoorInkey();
std::string ModemInkey();

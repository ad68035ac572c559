#include "host/uninstall.h"

#include "door/lifecycle.h"

void UninstallModule() {
    DoorEnd();
}

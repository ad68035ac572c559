#include "host/install.h"

#include "door/lifecycle.h"

void InstallModule() {
    DoorEnd();
}

/*
 * Puts the shared door record back to its member defaults.
 */
#include "door/door_state.h"

DoorState Door;

void ResetDoorState() {
    Door = DoorState{};
}

#pragma once
// Opening and closing the caller's line, the program's single way out, the
// error log.
#include <cstdint>
#include <string>

#include "door/door_state.h"

void DoorStart();
[[noreturn]] void DoorEnd(int exitStatus = EndNormal);
[[noreturn]] void ErrorExit();
int16_t FileExists(const std::string& name);
// Appends one line, stamped with the date and time, to the error log.
void WriteErrorLog(const std::string& message);

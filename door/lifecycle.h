#pragma once
// Opening and closing the caller's line, the program's single way out, the
// error log.
#include <cstdint>
#include <string>

#include "door/door_state.h"

void DoorStart();
// Gives the line back and hides the cursor: what every ending does.
void DoorClose();
[[noreturn]] void DoorEnd(int exitStatus = EndNormal);
// A fatal door failure: the message goes into the error log, then the run ends.
[[noreturn]] void ErrorExit(const std::string& message);
// Whether the file exists with something in it. An empty file is taken for
// one a failed writer left, and is deleted.
int16_t FileExists(const std::string& name);
// Appends one line, stamped with the date and time, to the error log.
void WriteErrorLog(const std::string& message);
// Why a run ends on a failure, for the sysop: in the error log, or, when that
// cannot be written (the game directory itself failing), on the sysop's
// terminal or standard error.
void ReportFailure(const std::string& reason);

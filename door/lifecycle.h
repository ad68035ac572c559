#pragma once
// Opening and closing the caller's line, the program's single way out, the
// error log.
#include <cstdint>
#include <string>
#include <vector>

#include "door/door_state.h"

void DoorStart();
// Gives the line back and hides the cursor: what every ending does.
void DoorClose();
[[noreturn]] void DoorEnd(int exitStatus = EndNormal);
// A fatal door failure: the message goes into the error log, then the run ends.
[[noreturn]] void ErrorExit(const std::string& message);
// Whether the file exists with something in it.
bool FileExists(const std::string& name);
// An empty file is what a writer that failed before its first byte left: it
// stands for no file, and is removed so that a whole one can take its place.
void RemoveEmptyFile(const std::string& name);
// The error log's places, in the order a run tries them: the current
// directory's, then the program's (alone when the current one is / or a
// Windows service's).
std::vector<std::string> ErrorLogPlaces();
// Appends one line, stamped with the date and time, to the error log: in the
// current directory, or in the program's when that is / or cannot be written.
void WriteErrorLog(const std::string& message);
// Why no place would take a line of the error log now; "" when one would.
std::string ErrorLogFault();
// Why a run ends on a failure, for the sysop: in the error log, or, when that
// cannot be written (the game directory itself failing), on the sysop's
// terminal or standard error.
void ReportFailure(const std::string& reason);

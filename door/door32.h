#pragma once
// DOOR32.SYS, which many BBSes (Synchronet, Mystic, Maximus, ENiGMA 1/2) write
// for a door: line 1 the comm type, line 2 the descriptor (or, on Windows,
// the handle) of the caller's line, left open for the door. The number
// changes from call to call, so the file is read at the start of each.
#include <string>

#include "platform/platform.h"

// The file a Port setting "door32:<file>" names for a node: relative to the
// program directory unless absolute, "<node>" in it the node's number.
std::string Door32FileOf(const std::string& portSetting, const std::string& programDir,
                         const std::string& node);
// The comm type and descriptor the text gives; throws Failure saying what is
// wrong with it, by the file's name. `cutShort`: the text is only the file's
// start, so a line that runs to its end may go on.
Door32Line ParseDoor32(const std::string& text, const std::string& file, bool cutShort = false);
// The file read, whatever the case of its name, as far as its first lines
// can reach; throws Failure when it is missing, cannot be read, or is wrong.
Door32Line ReadDoor32(const std::string& file);
// "comm type 2 (telnet), descriptor 7", as the sysop is told it.
std::string Door32Text(const Door32Line& line);

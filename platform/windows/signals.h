#pragma once
// The console's events on Windows, as the ending requests' handler takes them.
#include "platform/signals.h"
#include "platform/windows/api.h"

// Whether the console's `event` ends this program.
bool ConsoleEventEnds(DWORD event);
// The handler SetConsoleCtrlHandler is given: an event that ends the program
// is the ending request; any other goes on to the next handler.
BOOL WINAPI OnConsoleEvent(DWORD event);

#pragma once
// The host's colour-code texts (a grave accent and a selector) and the small
// text routines the whole program uses.
#include <string>

struct GameState;

std::string Strip(const std::string& text);
void StripCodes(const std::string& source, std::string& target);
// The foreground a host selector picks, or -1 for a selector of no colour.
int HostColour(char selector);
// Shows a host-coloured text in its colours; the caller's and the rival's
// names both go through it.
void PrintHostName(const std::string& text);
void PrintCallerName();
void PrintRivalName(const GameState& game);
void DoorColour(int fg, int bg);

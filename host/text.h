#pragma once
// The host's colour-code texts: a grave accent and a selector.
#include <string>

#include "door/printable.h" // Printable: the host's texts pass the same gate as keys

void StripCodes(const std::string& source, std::string& target);
// The foreground a host selector picks, or -1 for a selector of no colour.
int HostColour(char selector);
// Shows a host-coloured text in its colours; the caller's and the rival's
// names both go through it. The name starts at screen column `column` and is
// cut at the screen's edge.
void PrintHostName(const std::string& text, int column);
void PrintCallerName(int column);
void PrintRivalName(const std::string& rivalName, int column);

#pragma once
// The start of a visit from the host's drop file, and the title header.
#include <string>

void StartCall(const std::string& dropFileName);
void DrawStatusRow();
void DrawTitleScreen();

#pragma once
#include <string>

// Padded to stand centred on an 80-column row; door colour codes take no room.
std::string CentreText(const std::string& text);

#pragma once
// The start of a visit from the host's drop file.
#include <string>

void StartCall(const std::string& dropFileName);

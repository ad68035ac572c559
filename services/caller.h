#pragma once
// The caller of this visit, as the host's drop file and player file give them.
#include <cstdint>
#include <string>

struct CallerValues {
    int16_t CallerNumber = 0;
    std::string CallerName;      // with host colour codes
    std::string CallerPlainName; // codes removed
    int16_t CallerLevel = 0;
    int16_t GraphicsLevel = 0;
    std::string MinutesLeft;
    std::string CallerFirstName;
    std::string CallerLastName;
    std::string PortText;
};

// The run record's (services/run_state.h).
extern CallerValues& Caller;

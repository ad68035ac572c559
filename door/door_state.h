#pragma once
// The one record that ties the door calls together for the run.
#include <cstdint>

enum class PortStatus { Closed, Open };

struct DoorState {
    int32_t BaudRate = 0;
    int16_t ComPort = 0;
    bool AnsiMode = false;
    bool LocalMode = false;
    PortStatus PortState = PortStatus::Closed;
    int32_t EndTime = 0;
    int32_t IdleMinutes = 0; // a question's wait for a key; 0: no limit
};

// The door's part of the run's one record, made anew with it.
extern DoorState& Door;

// Unwinds to main(), so every file is closed by its owner and the terminal is
// given back; only the entry catches it.
struct ProgramEnd {
    int status;
};

// Exit statuses, so a BBS's log can tell the endings apart.
inline constexpr int EndNormal = 0;
inline constexpr int EndFailure = 1;   // DEBUG.MUL says which
inline constexpr int EndHangUp = 2;    // a lost carrier, a hang-up or a termination signal
inline constexpr int EndTimeLimit = 3; // the caller's time ran out, or no key came in IdleMinutes

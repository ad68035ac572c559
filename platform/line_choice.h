#pragma once
// Which back-end a Port<n> setting names. Opening the line and the setup
// check make this one choice, so the check describes the line a call gets.
#include <string>

#include "platform/platform.h"

// Door32: the descriptor a DOOR32.SYS read for the call names.
enum class LineKind { Device, StandardStreams, Descriptor, Door32 };

// The device of a port numbered below 1, which names none.
inline constexpr const char* NoSerialPort = "(no device)";

struct LineChoice {
    LineKind kind = LineKind::Device;
    std::string device;  // the device path, DefaultPortDevice when none is set
    int descriptor = -1; // of fd:<N> or DOOR32.SYS; -1 when N is no descriptor number
};

LineChoice ChooseLine(int port, const LineSetting& setting);
// The serial device of port n (1 to 8) when its setting names none: the
// system's own name for the PC's COM<n>.
std::string DefaultPortDevice(int port);

/*
 * Sorts a port's device text by exact word or prefix, opening nothing; a number it cannot use
 * leaves the descriptor at -1 under the kind already chosen, with no fall back to a serial device.
 */
#include "platform/line_choice.h"

#include <cerrno>
#include <cstdlib>

namespace {
// Both number sources are held to this bound before the cast to int, so narrowing cannot change
// the value.
constexpr long MostDescriptor = 65535;
}

LineChoice ChooseLine(int port, const LineSetting& setting) {
    LineChoice choice;
    if (setting.device == "stdio") {
        choice.kind = LineKind::StandardStreams;
    } else if (setting.device.rfind("fd:", 0) == 0) {
        choice.kind = LineKind::Descriptor;
        const std::string number = setting.device.substr(3);
        char* end = nullptr;
        // strtol tells an overflow from a real result only through errno, and never clears it
        // itself.
        errno = 0;
        const long fd = std::strtol(number.c_str(), &end, 10);
        // "fd:" alone would parse as 0, so empty text is refused first; "fd:3x" stops at the x and
        // keeps -1.
        if (!number.empty() && *end == '\0' && errno == 0 && fd >= 0 && fd <= MostDescriptor)
            choice.descriptor = static_cast<int>(fd);
    } else if (setting.device.rfind(Door32Prefix, 0) == 0) {
        choice.kind = LineKind::Door32;
        const int64_t handle = setting.door32.handle;
        // A Local session's handle is ignored even when it is in range.
        if (setting.door32.comm != Door32Comm::Local && handle >= 0 && handle <= MostDescriptor)
            choice.descriptor = static_cast<int>(handle);
    } else {
        // A PC's ports count from COM1; below it there is none.
        choice.device = !setting.device.empty() ? setting.device
                        : port >= 1             ? DefaultPortDevice(port)
                                                : NoSerialPort;
    }
    return choice;
}

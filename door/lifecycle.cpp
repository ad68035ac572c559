#include "door/lifecycle.h"

#include "door/door_state.h"
#include "door/local_screen.h"
#include "platform/file_facts.h"
#include "platform/files.h"
#include "platform/platform.h"

namespace {
const int32_t AcceptedSpeeds[] = {300, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
const char* const ErrorLogName = "DEBUG.MUL";

// A line that cannot be had, by its speed or its setting, ends the run so.
[[noreturn]] void PortInitFailed(const std::string& message) {
    ScreenNewline();
    ScreenLine("Error Initializing Port!");
    ErrorExit(message);
}
} // namespace

void DoorStart() {
    if (Door.BaudRate == 0) {
        Door.LocalMode = -1;
        return;
    }
    bool accepted = false;
    for (int32_t speed : AcceptedSpeeds)
        accepted = accepted || speed == Door.BaudRate;
    if (!accepted) PortInitFailed("Invalid Baudrate Error!  ");
    try {
        Os().PortOpen(Door.ComPort, Door.OpenStatus, Door.DataBits, Door.Parity, Door.BaudRate,
                      Door.FlowControl, Door.UseFossil);
    } catch (const Failure& failure) {
        PortInitFailed(std::string(failure.what()) + "  ");
    }
    Door.PortState = "OPEN";
    Door.LocalMode = 0;
    Os().PortSetCarrierAbort(1);
}

void DoorClose() {
    if (Door.PortState == "OPEN") {
        Os().PortClose();
        Door.PortState.clear();
    }
    ScreenCursor(false);
}

void DoorEnd(int exitStatus) {
    DoorClose();
    throw ProgramEnd{exitStatus};
}

void WriteErrorLog(const std::string& message) {
    const std::string line = message + " Date >" + Os().DateText() + " " + Os().TimeText() + "\r\n";
    const std::string here = CurrentDirectory();
    const std::string programDir = DirectoryOf(Os().ProgramPath());
    // xinetd, systemd and cron start a program in /, where no sysop looks.
    std::string notHere;
    if (here != "/") {
        try {
            AppendToFile(here + ErrorLogName, line);
            return;
        } catch (const Failure& failure) {
            if (here == programDir) throw;
            notHere = std::string(failure.what()) + "; ";
        }
    }
    try {
        AppendToFile(programDir + ErrorLogName, line);
    } catch (const Failure& failure) {
        throw Failure(notHere + failure.what());
    }
}

void ErrorExit(const std::string& message) {
    Door.ErrorMessage = message;
    WriteErrorLog(Door.ErrorMessage);
    DoorEnd(EndFailure);
}

int16_t FileExists(const std::string& name) {
    int64_t size = FileSize(name);
    if (size < 0) return 0;
    if (size == 0) {
        RemoveFile(name);
        return 0;
    }
    return -1;
}

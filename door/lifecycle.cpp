/*
 * Opens the caller's line, gives it back, and carries fatal failures to the error log. DoorStart
 * records in Door whether a port is open, and DoorClose goes by that record. ErrorExit logs first
 * and then ends through DoorEnd, which closes the line and throws ProgramEnd. The writing of the
 * log and the test for its faults walk the same ordered list of places.
 */
#include "door/lifecycle.h"

#include <exception>
#include <vector>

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
        Door.LocalMode = true;
        return;
    }
    bool accepted = false;
    for (int32_t speed : AcceptedSpeeds)
        accepted = accepted || speed == Door.BaudRate;
    if (!accepted) PortInitFailed("Invalid Baudrate Error!  ");
    try {
        Os().PortOpen(Door.ComPort, Door.BaudRate);
    } catch (const Failure& failure) {
        PortInitFailed(std::string(failure.what()) + "  ");
    }
    // Set only once PortOpen has returned: after a failed open, the ending through ErrorExit finds
    // the port still Closed and does not call PortClose.
    Door.PortState = PortStatus::Open;
    Door.LocalMode = false;
    Os().PortSetCarrierAbort(1);
}

void DoorClose() {
    if (Door.PortState == PortStatus::Open) {
        Os().PortClose();
        Door.PortState = PortStatus::Closed;
    }
    ScreenCursor(false);
}

void DoorEnd(int exitStatus) {
    DoorClose();
    throw ProgramEnd{exitStatus};
}

// xinetd, systemd and cron start a program in /, a Windows service in the
// system's directory, and no sysop looks there.
std::vector<std::string> ErrorLogPlaces() {
    const std::string here = CurrentDirectory();
    const std::string programDir = DirectoryOf(Os().ProgramPath());
    std::vector<std::string> places;
    if (!IsServiceDirectory(here)) places.push_back(here + ErrorLogName);
    // When the current directory was skipped, the program's is taken even if it is the same one,
    // so the list is never empty; otherwise equal directories give one entry, not two.
    if (places.empty() || here != programDir) places.push_back(programDir + ErrorLogName);
    return places;
}

void WriteErrorLog(const std::string& message) {
    const std::string line = message + " Date >" + Os().DateText() + " " + Os().TimeText() + "\r\n";
    std::string faults;
    for (const std::string& place : ErrorLogPlaces()) {
        try {
            AppendToFile(place, line);
            return;
        } catch (const Failure& failure) {
            faults += (faults.empty() ? "" : "; ") + std::string(failure.what());
        }
    }
    throw Failure(faults);
}

std::string ErrorLogFault() {
    std::string faults;
    for (const std::string& place : ErrorLogPlaces()) {
        const std::string fault = WriteFault(place);
        // One writable place is enough, since WriteErrorLog goes on to the next when an append
        // fails.
        if (fault.empty()) return "";
        faults += (faults.empty() ? "" : "; ") + fault;
    }
    return faults;
}

void ReportFailure(const std::string& reason) {
    try {
        WriteErrorLog(reason);
    } catch (const std::exception& logFailure) {
        // A failed log write is caught here so that ErrorExit still reaches DoorEnd.
        Os().SysopNotice(reason + " (not logged: " + logFailure.what() + ")");
    }
}

void ErrorExit(const std::string& message) {
    ReportFailure(message);
    DoorEnd(EndFailure);
}

bool FileExists(const std::string& name) {
    return FileSize(name) > 0;
}

void RemoveEmptyFile(const std::string& name) {
    if (FileSize(name) == 0) RemoveFile(name);
}

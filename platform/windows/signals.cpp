// The requests that end a run on Windows: Ctrl-C and Ctrl-Break at the
// console, its window closed, the user logging off, the machine shutting
// down. Each becomes the flag and the event every wait looks at. The
// handler runs on a thread of its own; for a close the system ends the
// process once the handler returns, so it gives the run a moment to unwind
// and give the console back first.
#include "platform/signals.h"

#include <atomic>

#include "platform/windows/api.h"

namespace {

std::atomic<bool> Ended{false};

BOOL WINAPI OnConsoleEvent(DWORD event) {
    Ended = true;
    SetEvent(EndEvent());
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        Sleep(2000);
    return TRUE;
}

} // namespace

HANDLE EndEvent() {
    static const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return event;
}

void InstallSignalHandlers() {
    EndEvent();
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

bool EndSignalled() {
    return Ended;
}

int SignalWakeDescriptor() {
    return -1; // the waits here take EndEvent()
}

void AlarmIn(double) {
    // A wait for a file's queue ends by its own time here (WaitInQueue).
}

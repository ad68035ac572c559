// The requests that end a run on Windows: Ctrl-C and Ctrl-Break at the
// console, its window closed, the machine shutting down. Each becomes the
// flag and the event every wait looks at. A log-off is none of them: under a
// BBS run as a service it comes for any user's log-off (the console's, a
// remote desktop's), and the visits go on; it is passed on to the system's
// own handler, which ends the program only where its session ends. The
// handler runs on a thread of its own; for a close or a shut-down the system
// ends the process once the handler returns, so it gives the run a moment to
// unwind and give the console back first.
#include "platform/windows/signals.h"

#include <atomic>

#include "platform/windows/api.h"

namespace {

std::atomic<bool> Ended{false};

} // namespace

bool ConsoleEventEnds(DWORD event) {
    return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT ||
           event == CTRL_SHUTDOWN_EVENT;
}

BOOL WINAPI OnConsoleEvent(DWORD event) {
    if (!ConsoleEventEnds(event)) return FALSE;
    Ended = true;
    SetEvent(EndEvent());
    if (event == CTRL_CLOSE_EVENT || event == CTRL_SHUTDOWN_EVENT) Sleep(2000);
    return TRUE;
}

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

/*
 * Turns the ending signals into a flag and a byte in a pipe, so a poll that includes
 * SignalWakeDescriptor wakes at once. Nothing here reads the byte back.
 */
#include "platform/signals.h"

#include <csignal>
#include <fcntl.h>
#include <initializer_list>
#include <unistd.h>

namespace {

volatile sig_atomic_t Ended = 0;
int WakePipe[2] = {-1, -1};

void OnEndingSignal(int) {
    Ended = 1;
    const char byte = 1;
    ssize_t ignored = write(WakePipe[1], &byte, 1);
    (void)ignored;
}

} // namespace

void InstallSignalHandlers() {
    // Non-blocking, so a full pipe can't stall the handler.
    if (WakePipe[0] < 0 && pipe2(WakePipe, O_CLOEXEC | O_NONBLOCK) != 0) WakePipe[0] = -1;
    struct sigaction action {};
    action.sa_handler = OnEndingSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGHUP, SIGTERM, SIGINT, SIGQUIT})
        sigaction(signal, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

bool EndSignalled() {
    return Ended != 0;
}

int SignalWakeDescriptor() {
    return WakePipe[0];
}

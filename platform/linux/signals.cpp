#include "platform/signals.h"

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <initializer_list>
#include <sys/time.h>
#include <unistd.h>

namespace {

volatile sig_atomic_t Ended = 0;
int WakePipe[2] = {-1, -1};

void OnAlarm(int) {}

void OnEndingSignal(int) {
    Ended = 1;
    const char byte = 1;
    ssize_t ignored = write(WakePipe[1], &byte, 1);
    (void)ignored;
}

} // namespace

void InstallSignalHandlers() {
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

void AlarmIn(double seconds) {
    static const bool installed = [] {
        struct sigaction action {};
        // No SA_RESTART: the call it falls in returns EINTR.
        action.sa_handler = OnAlarm;
        sigemptyset(&action.sa_mask);
        return sigaction(SIGALRM, &action, nullptr) == 0;
    }();
    if (!installed) return;
    itimerval timer{};
    if (seconds > 0) {
        const long micro = std::max(static_cast<long>(seconds * 1e6), 1L);
        timer.it_value.tv_sec = micro / 1000000;
        timer.it_value.tv_usec = micro % 1000000;
    }
    setitimer(ITIMER_REAL, &timer, nullptr);
}

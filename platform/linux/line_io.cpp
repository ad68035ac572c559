/*
 * Moves bytes over a line that is already open and non-blocking. LineReceive hands what it reads
 * to DecodeArrived, while LineWriteSome sends what the system takes at once and waits only when
 * that is nothing. Failures end in line.lost, which nothing here clears, so callers test it after
 * a call rather than look for an error result.
 */
#include "platform/linux/line.h"

#include <cerrno>
#include <cmath>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "platform/clock.h"
#include "platform/signals.h"

namespace {

// Waits until fd is ready for `events`, a signal comes or the time is up.
short WaitReady(int fd, short events, double seconds) {
    pollfd p[2] = {{fd, events, 0}, {SignalWakeDescriptor(), POLLIN, 0}};
    const nfds_t count = p[1].fd >= 0 ? 2 : 1;
    // A timeout, an interrupted poll and a wake by the signal descriptor alone all give 0, so the
    // caller sees no readiness in each case.
    if (poll(p, count, PollMilliseconds(seconds)) <= 0) return 0;
    return p[0].revents;
}

} // namespace

// A result of 0 means "try again" unless line.lost is set. The size must be above 0, because a
// write that returns 0 counts as a lost line.
size_t LineWriteSome(Line& line, const char* data, size_t size, double seconds) {
    const ssize_t n = line.socket ? send(line.out, data, size, MSG_DONTWAIT | MSG_NOSIGNAL)
                                  : write(line.out, data, size);
    if (n > 0) return static_cast<size_t>(n);
    if (n < 0 && errno == EINTR) return 0;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        // A serial device tells a dropped DCD only when asked.
        short ready =
            WaitReady(line.out, POLLOUT, line.modemLines ? std::min(seconds, 0.1) : seconds);
        if (ready & (POLLHUP | POLLERR | POLLNVAL)) line.lost = true;
        if (line.modemLines) LineProbeCarrier(line);
        return 0;
    }
    line.lost = true; // EPIPE, EIO, ECONNRESET: the caller hung up
    return 0;
}

void LineReceive(Line& line) {
    if (line.in < 0 || line.lost) return;
    char buffer[4096];
    ssize_t n = line.socket ? recv(line.in, buffer, sizeof buffer, MSG_DONTWAIT)
                            : read(line.in, buffer, sizeof buffer);
    if (n > 0) {
        DecodeArrived(line, std::string_view(buffer, static_cast<size_t>(n)));
        return;
    }
    // A read of 0 bytes is the end of the stream; only "nothing yet" and an interrupted call leave
    // the line up.
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) line.lost = true;
}

void LineWaitReadable(Line& line, double seconds) {
    WaitReady(line.in, POLLIN, seconds);
}

void LineProbeCarrier(Line& line) {
    if (line.in < 0 || line.lost) return;
    // Hang-up and error are reported even with no events asked for, but POLLRDHUP has to be
    // requested.
    pollfd p{line.in, static_cast<short>(line.socket ? POLLRDHUP : 0), 0};
    if (poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL | POLLRDHUP)))
        line.lost = true;
    if (line.modemLines) {
        int lines = 0;
        if (ioctl(line.in, TIOCMGET, &lines) == 0 && !(lines & TIOCM_CD)) line.lost = true;
    }
}

LineProtocol& ProtocolOf(Line& line) {
    return line;
}

void LineDelete::operator()(Line* line) const {
    delete line;
}

OwnedLine LineOpenOwned(int port, const LineSetting& setting, int32_t dropSpeed) {
    return OwnedLine(new Line(LineOpen(port, setting, dropSpeed)));
}

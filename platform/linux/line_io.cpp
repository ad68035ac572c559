#include "platform/line.h"

#include <cerrno>
#include <cmath>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "platform/clock.h"
#include "platform/line_keys.h"
#include "platform/signals.h"

namespace {

// A slow link's answer to the encoding question may come this long after it.
constexpr double LateAnswerSeconds = 10;

// Waits until fd is ready for `events`, a signal comes or the time is up.
short WaitReady(int fd, short events, double seconds) {
    pollfd p[2] = {{fd, events, 0}, {SignalWakeDescriptor(), POLLIN, 0}};
    const nfds_t count = p[1].fd >= 0 ? 2 : 1;
    if (poll(p, count, PollMilliseconds(seconds)) <= 0) return 0;
    return p[0].revents;
}

// Bytes already in the terminal's encoding.
void Queue(Line& line, std::string_view bytes) {
    if (line.telnet) {
        TelnetPut(line.telnetState, bytes, line.outBytes);
    } else {
        line.outBytes += bytes;
    }
}

} // namespace

void LineSend(Line& line, unsigned char byte) {
    if (line.standIns) byte = Cp437StandIn(byte);
    const char c = static_cast<char>(byte);
    const std::string_view cp437(&c, 1);
    if (line.utf8) {
        Queue(line, Cp437ToUtf8(cp437));
        return;
    }
    Queue(line, cp437);
}

bool LineFlush(Line& line, double giveUpSeconds) {
    if (line.telnet) TelnetSettle(line.telnetState, line.outBytes);
    double lastProgress = MonotonicSeconds();
    size_t done = 0;
    while (done < line.outBytes.size()) {
        if (line.lost || line.stalled || EndSignalled()) break;
        const char* from = line.outBytes.data() + done;
        const size_t size = line.outBytes.size() - done;
        ssize_t n = line.socket ? send(line.out, from, size, MSG_DONTWAIT | MSG_NOSIGNAL)
                                : write(line.out, from, size);
        if (n > 0) {
            done += static_cast<size_t>(n);
            lastProgress = MonotonicSeconds();
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The caller is not taking bytes (flow control, a full window):
            // wait, but never past a hang-up, a signal or the give-up.
            const double left = giveUpSeconds - (MonotonicSeconds() - lastProgress);
            if (left <= 0) {
                line.stalled = true;
                break;
            }
            short ready =
                WaitReady(line.out, POLLOUT, line.modemLines ? std::min(left, 0.1) : left);
            if (ready & (POLLHUP | POLLERR | POLLNVAL)) line.lost = true;
            if (line.modemLines) LineProbeCarrier(line);
            continue;
        }
        line.lost = true; // EPIPE, EIO, ECONNRESET: the caller hung up
    }
    const bool complete = done == line.outBytes.size();
    line.outBytes.clear();
    return complete;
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
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) line.lost = true;
}

bool LineAwaitKeys(Line& line, double seconds) {
    const size_t before = line.keys.size();
    const double deadline = MonotonicSeconds() + seconds;
    while (line.keys.size() == before && !line.lost && !EndSignalled()) {
        const double left = deadline - MonotonicSeconds();
        if (left <= 0) break;
        if (WaitReady(line.in, POLLIN, left) == 0) continue;
        LineReceive(line);
    }
    return line.keys.size() > before;
}

void LineProbeCarrier(Line& line) {
    if (line.in < 0 || line.lost) return;
    pollfd p{line.in, static_cast<short>(line.socket ? POLLRDHUP : 0), 0};
    if (poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL | POLLRDHUP)))
        line.lost = true;
    if (line.modemLines) {
        int lines = 0;
        if (ioctl(line.in, TIOCMGET, &lines) == 0 && !(lines & TIOCM_CD)) line.lost = true;
    }
}

TerminalLook LineAskTerminal(Line& line, double seconds) {
    // An e acute is one column on a UTF-8 terminal and two glyphs elsewhere;
    // the face 0x02 after it one more column only where it is drawn.
    Queue(line, "\r\xC3\xA9\x02\x1b[6n");
    if (!LineFlush(line, seconds)) return {};
    const double deadline = MonotonicSeconds() + seconds;
    int column = 0;
    while (column == 0 && !line.lost && !EndSignalled()) {
        LineReceive(line);
        if (!line.outBytes.empty()) LineFlush(line, seconds); // telnet answers
        column = TakeCursorReport(line.keys);
        const double left = deadline - MonotonicSeconds();
        if (column != 0 || left <= 0) break;
        WaitReady(line.in, POLLIN, left);
    }
    Queue(line, "\r   \r");
    if (column == 0) line.lateAnswerUntil = MonotonicSeconds() + LateAnswerSeconds;
    return {column == 2, column != 3};
}

void LineAwaitTelnetAnswers(Line& line, double seconds) {
    if (!LineFlush(line, seconds)) return;
    const double deadline = MonotonicSeconds() + seconds;
    while (!TelnetAnswered(line.telnetState) && !line.lost && !EndSignalled()) {
        const double left = deadline - MonotonicSeconds();
        if (left <= 0) break;
        WaitReady(line.in, POLLIN, left);
        LineReceive(line);
        // Our answers, and the request for the terminal type once the client agrees.
        if (!line.outBytes.empty() && !LineFlush(line, seconds)) break;
    }
}

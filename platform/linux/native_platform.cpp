// What the native platform stands on under Linux: one poll() for the
// keyboard, the line and the signals' descriptor; the sysop's terminal given
// back at the process's end, however it ends; standard error kept from a
// caller whose line it may be.
#include "platform/native_parts.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "platform/clock.h"
#include "platform/line_choice.h"
#include "platform/linux/console.h"
#include "platform/linux/line.h"
#include "platform/linux/terminal_modes.h"
#include "platform/signals.h"

namespace {

// A serial device tells a dropped DCD only when asked.
constexpr double ModemLinesProbeSpacing = 0.1;

bool SameFile(int a, int b) {
    struct stat first, second;
    return a >= 0 && b >= 0 && fstat(a, &first) == 0 && fstat(b, &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// A door started on a socket or a pty may have all three standard streams on
// the caller's line; a socket is never the sysop's, even before it is mapped.
bool StandardErrorIsTheCallers(bool stdioTaken, const Line* line) {
    struct stat err;
    if (fstat(STDERR_FILENO, &err) != 0 || S_ISSOCK(err.st_mode)) return true;
    if (stdioTaken &&
        (SameFile(STDERR_FILENO, STDIN_FILENO) || SameFile(STDERR_FILENO, STDOUT_FILENO)))
        return true;
    return line && (SameFile(STDERR_FILENO, line->in) || SameFile(STDERR_FILENO, line->out));
}

} // namespace

void SystemStart(LocalConsole&) {
    std::atexit(RestoreAllTerminalModes);
}

void SystemEnd(LocalConsole& console) {
    LocalConsoleClose(console);
    RestoreAllTerminalModes();
}

bool TakesStandardStreams(const LineChoice& choice) {
    return choice.kind == LineKind::StandardStreams ||
           ((choice.kind == LineKind::Descriptor || choice.kind == LineKind::Door32) &&
            choice.descriptor >= 0 && choice.descriptor <= 2);
}

void SystemWait(LocalConsole& console, Line* line, bool forKeys, double seconds) {
    pollfd fds[3];
    nfds_t count = 0;
    if (SignalWakeDescriptor() >= 0) fds[count++] = {SignalWakeDescriptor(), POLLIN, 0};
    if (forKeys && console.keyboard >= 0 && !console.keyboardEnded)
        fds[count++] = {console.keyboard, POLLIN, 0};
    if (line) {
        fds[count++] = {line->in, static_cast<short>(forKeys ? POLLIN : 0), 0};
        if (line->modemLines) seconds = std::min(seconds, ModemLinesProbeSpacing);
    }
    poll(fds, count, PollMilliseconds(seconds));
}

void WriteStandardOutput(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size() && !EndSignalled()) {
        ssize_t n = write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            pollfd fds[2] = {{STDOUT_FILENO, POLLOUT, 0}, {SignalWakeDescriptor(), POLLIN, 0}};
            poll(fds, SignalWakeDescriptor() >= 0 ? 2 : 1, -1);
            continue;
        }
        if (n <= 0) return; // a closed pipe: the reader has gone, nothing is owed
        done += static_cast<size_t>(n);
    }
}

void NoticeOnStandardError(const std::string& text, bool stdioTaken, Line* line) {
    if (StandardErrorIsTheCallers(stdioTaken, line)) return;
    const std::string notice = text + "\n";
    size_t done = 0;
    while (done < notice.size()) {
        ssize_t n = write(STDERR_FILENO, notice.data() + done, notice.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            // Never held up for long by a reader who stopped reading.
            pollfd p{STDERR_FILENO, POLLOUT, 0};
            if (poll(&p, 1, 1000) <= 0) return;
            continue;
        }
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

std::string EnvironmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

uint32_t SystemProcessId() {
    return static_cast<uint32_t>(getpid());
}

/*
 * Joins a caller's line (a serial device or the standard streams) and the sysop's terminal behind
 * one object, together with a clock and the ending signals. Output to either side gathers in a
 * buffer that goes out when it is full or before the program sleeps or waits; input is read into
 * byte buffers which the key and byte readers empty. Signal handlers only set flags, and the line
 * and sleep code test them later. The saved terminal modes are file-wide rather than in the
 * object, so the exit handler can reach them.
 */
#include "platform/linux_platform.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <clocale>
#include <cmath>
#include <stdexcept>

#include "platform/cp437.h"

namespace {

// PortOpen clears the hang-up flag for a new call; nothing clears the end flag.
volatile sig_atomic_t HangupSignalled = 0;
volatile sig_atomic_t EndSignalled = 0;

void OnHangup(int) {
    HangupSignalled = 1;
}
void OnEnd(int) {
    EndSignalled = 1;
}

double MonotonicSeconds() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Character devices are compared by device number, since several nodes can name one device;
// anything else by file system and inode. A failed fstat counts as different.
bool SameDevice(int a, int b) {
    struct stat sa, sb;
    if (fstat(a, &sa) != 0 || fstat(b, &sb) != 0) return false;
    if (S_ISCHR(sa.st_mode) && S_ISCHR(sb.st_mode)) return sa.st_rdev == sb.st_rdev;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// A speed not listed falls back to 9600.
speed_t SpeedConstant(int32_t speed) {
    switch (speed) {
    case 300:
        return B300;
    case 1200:
        return B1200;
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    default:
        return B9600;
    }
}

// The terminals this run changed, so every way out can give them back.
struct SavedMode {
    int fd = -1;
    termios mode{};
};
SavedMode SavedKeyboard, SavedLine;
int ConsoleForRestore = -1;

// Runs from the destructor and again at exit. Each descriptor becomes -1 once handled, so the
// second run does nothing.
void RestoreTerminals() {
    if (SavedLine.fd >= 0) tcsetattr(SavedLine.fd, TCSANOW, &SavedLine.mode);
    if (SavedKeyboard.fd >= 0) tcsetattr(SavedKeyboard.fd, TCSANOW, &SavedKeyboard.mode);
    SavedLine.fd = SavedKeyboard.fd = -1;
    if (ConsoleForRestore >= 0) {
        const char reset[] = "\x1b[0m\x1b[?25h";
        ssize_t ignored = write(ConsoleForRestore, reset, sizeof reset - 1);
        (void)ignored;
        ConsoleForRestore = -1;
    }
}

// Saves the mode and then changes it, so `saved` must be free: a second call on the same terminal
// would record the raw mode as the one to restore. When fd is no terminal, nothing changes and the
// slot stays empty.
void MakeRaw(int fd, SavedMode& saved, bool keepSignals) {
    termios mode;
    if (tcgetattr(fd, &mode) != 0) return;
    saved.fd = fd;
    saved.mode = mode;
    // The sysop's keyboard keeps ISIG, so Ctrl-C still raises SIGINT and sets EndSignalled. With
    // ICRNL off, Enter arrives as CR. On the caller's line, in the other branch, Ctrl-C is just
    // byte 3.
    if (keepSignals) {
        mode.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | IEXTEN));
        mode.c_iflag &= static_cast<tcflag_t>(~(ICRNL | IXON | INLCR));
    } else {
        cfmakeraw(&mode);
    }
    // A read returns as soon as one byte is there, with no timer between bytes.
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &mode);
}

// Cursor and function keys of a terminal, as the PC keyboard's scan codes.
struct KeyName {
    const char* sequence;
    unsigned char scan;
};
// The leading ESC is left out. No entry is the beginning of another, so the order of the search
// does not matter.
const KeyName TerminalKeys[] = {
    {"[A", 72},   {"[B", 80},   {"[C", 77},   {"[D", 75},   {"[H", 71},    {"[F", 79},
    {"OH", 71},   {"OF", 79},   {"[1~", 71},  {"[4~", 79},  {"[2~", 82},   {"[3~", 83},
    {"[5~", 73},  {"[6~", 81},  {"OP", 59},   {"OQ", 60},   {"OR", 61},    {"OS", 62},
    {"[11~", 59}, {"[12~", 60}, {"[13~", 61}, {"[14~", 62}, {"[15~", 63},  {"[17~", 64},
    {"[18~", 65}, {"[19~", 66}, {"[20~", 67}, {"[21~", 68}, {"[23~", 133}, {"[24~", 134}};

} // namespace

struct LinuxPlatform::State {
    double startMonotonic = 0;
    double startOfDay = 0;

    int console = -1;
    bool consoleUtf8 = false;
    std::string consoleOut;

    int keyboard = -1;
    bool keyboardIsTty = false;
    bool keyboardEnded = false;
    // Kept between calls, so a CR LF split over two reads is still one Enter.
    bool afterCarriageReturn = false;
    std::string keyBytes;

    // Indexed by port number, 1 to 8; slot 0 stays unused.
    std::array<std::string, 9> ports;
    int lineIn = -1;
    int lineOut = -1;
    bool lineIsStdio = false;
    bool hasModemLines = false;
    bool carrierLost = false;
    // Only the value 1 has an effect: once the carrier is lost, PortWriteByte refuses bytes and
    // FlushLine stops.
    int16_t carrierAbort = 0;
    double lastCarrierProbe = 0;
    std::string lineOutBytes;
    std::string lineInBytes;

    bool leftStandardStreams = false;
    // Set when a flush runs out of time; PortWriteByte refuses every byte from then on.
    bool lineStalled = false;

    void LeaveStandardStreams();
    bool FlushLine(double giveUpAfter);
    void FlushConsole();
    void ProbeCarrier();
    void ReadLine();
    void ReadKeyboard(int timeoutMs);
};

void LinuxPlatform::State::FlushConsole() {
    size_t done = 0;
    while (console >= 0 && done < consoleOut.size()) {
        ssize_t n = write(console, consoleOut.data() + done, consoleOut.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            pollfd p{console, POLLOUT, 0};
            poll(&p, 1, 100);
            continue;
        }
        if (n <= 0) {
            console = -1; // the sysop's terminal is gone; the call goes on
            break;
        }
        done += static_cast<size_t>(n);
    }
    consoleOut.clear();
}

void LinuxPlatform::State::ProbeCarrier() {
    lastCarrierProbe = MonotonicSeconds();
    if (HangupSignalled) carrierLost = true;
    if (lineIn < 0 || carrierLost) return;
    // With no events asked for, poll reports only a hang-up, an error or a bad descriptor, so
    // waiting input is neither counted nor consumed.
    pollfd p{lineIn, 0, 0};
    if (poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) carrierLost = true;
    // CLOCAL makes the driver ignore the modem lines, so a dropped carrier has to be read from the
    // carrier-detect line itself.
    if (hasModemLines) {
        int lines = 0;
        if (ioctl(lineIn, TIOCMGET, &lines) == 0 && !(lines & TIOCM_CD)) carrierLost = true;
    }
}

// True only when every byte went out. The buffer is emptied either way, so the rest of a
// broken-off flush is dropped, not sent later. The seconds in `giveUpAfter` count from the start
// of the call and are tested only while the line takes no bytes.
bool LinuxPlatform::State::FlushLine(double giveUpAfter) {
    double started = MonotonicSeconds();
    size_t done = 0;
    while (done < lineOutBytes.size()) {
        if (carrierLost && carrierAbort == 1) break;
        ssize_t n = write(lineOut, lineOutBytes.data() + done, lineOutBytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            // The far end is not taking bytes (flow control): wait, but never
            // past a hang-up or a request to end.
            pollfd p{lineOut, POLLOUT, 0};
            // The short wait lets an ending request or a lost carrier be noticed while the far end
            // holds off.
            poll(&p, 1, 50);
            if (p.revents & (POLLHUP | POLLERR)) carrierLost = true;
            ProbeCarrier();
            if (EndSignalled) break;
            if (MonotonicSeconds() - started > giveUpAfter) {
                // Held off this long with the carrier up: every later byte
                // fails too, so the run ends with the write error logged.
                lineStalled = true;
                break;
            }
            continue;
        }
        carrierLost = true; // EIO, EPIPE: the peer hung up
    }
    bool complete = done == lineOutBytes.size();
    lineOutBytes.clear();
    return complete;
}

void LinuxPlatform::State::ReadLine() {
    if (lineIn < 0 || carrierLost) return;
    pollfd p{lineIn, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return;
    // Input comes before the hang-up test, since poll can report both at once and the caller's
    // last bytes would be lost.
    if (p.revents & POLLIN) {
        char buffer[4096];
        ssize_t n = read(lineIn, buffer, sizeof buffer);
        if (n > 0) {
            lineInBytes.append(buffer, static_cast<size_t>(n));
            return;
        }
        if (n == 0 || (errno != EAGAIN && errno != EINTR)) carrierLost = true;
        return;
    }
    if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) carrierLost = true;
}

// Waits at most `timeoutMs`; 0 only looks. The end of input or a read error stops further reads,
// but bytes already in keyBytes can still be taken.
void LinuxPlatform::State::ReadKeyboard(int timeoutMs) {
    if (keyboard < 0 || keyboardEnded) return;
    pollfd p{keyboard, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return;
    char buffer[256];
    ssize_t n = read(keyboard, buffer, sizeof buffer);
    if (n > 0) {
        keyBytes.append(buffer, static_cast<size_t>(n));
    } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        keyboardEnded = true;
    }
}

LinuxPlatform::LinuxPlatform() : state(std::make_unique<State>()) {
    State& s = *state;
    // Both clocks are read together, so startOfDay is the local time of day at startMonotonic. A
    // start at 10:00:05.5 gives 36005.5.
    s.startMonotonic = MonotonicSeconds();
    timespec wall;
    clock_gettime(CLOCK_REALTIME, &wall);
    tm local;
    time_t seconds = wall.tv_sec;
    localtime_r(&seconds, &local);
    s.startOfDay = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec +
                   static_cast<double>(wall.tv_nsec) / 1e9;

    // The flags stay zero: without SA_RESTART a signal breaks off a sleep or wait with EINTR, and
    // the code around it can test EndSignalled.
    struct sigaction action {};
    action.sa_handler = OnHangup;
    sigaction(SIGHUP, &action, nullptr);
    action.sa_handler = OnEnd;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    // Writing to a caller who has gone then fails with EPIPE, which FlushLine handles, instead of
    // killing the process.
    signal(SIGPIPE, SIG_IGN);

    // A program starts in the "C" locale; nl_langinfo tells the user's character set only after
    // this call.
    std::setlocale(LC_CTYPE, "");
    s.consoleUtf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    if (isatty(STDOUT_FILENO)) s.console = STDOUT_FILENO;
    ConsoleForRestore = s.console;

    // This fails when the process was started with standard input closed.
    if (fcntl(STDIN_FILENO, F_GETFD) >= 0) {
        s.keyboard = STDIN_FILENO;
        s.keyboardIsTty = isatty(STDIN_FILENO);
        if (s.keyboardIsTty) MakeRaw(STDIN_FILENO, SavedKeyboard, true);
    } else {
        s.keyboardEnded = true;
    }
    std::atexit(RestoreTerminals);
}

// The order matters: the caller's last bytes go first, then the console's held text, and the
// colour and cursor reset last, so that no text follows it.
LinuxPlatform::~LinuxPlatform() {
    if (state->lineOut >= 0) PortClose();
    state->FlushConsole();
    RestoreTerminals();
}

void LinuxPlatform::MapPort(int port, const std::string& device) {
    if (port >= 1 && port <= 8) state->ports[static_cast<size_t>(port)] = device;
    // Standard input and output are the caller's from now on, before the
    // status row or any lock text could reach the caller.
    if (device == "stdio") state->LeaveStandardStreams();
}

// Takes effect once, whether MapPort or PortOpen comes first. Held console text is flushed before
// the descriptor changes, so it goes to the old console.
void LinuxPlatform::State::LeaveStandardStreams() {
    if (leftStandardStreams) return;
    leftStandardStreams = true;
    FlushConsole();
    // Given back first, so that PortOpen saves the original mode as the line's, and the slot is
    // free for the terminal opened below.
    if (SavedKeyboard.fd == STDIN_FILENO) {
        tcsetattr(STDIN_FILENO, TCSANOW, &SavedKeyboard.mode);
        SavedKeyboard.fd = -1;
    }
    // The sysop's terminal is /dev/tty when it is not the line itself.
    int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty >= 0 && (SameDevice(tty, STDIN_FILENO) || SameDevice(tty, STDOUT_FILENO))) {
        close(tty);
        tty = -1;
    }
    // With no terminal these become -1: LocalWrite discards its text and LocalInputEnded is true
    // at once.
    console = tty;
    ConsoleForRestore = tty;
    keyboard = tty;
    keyboardIsTty = tty >= 0;
    keyboardEnded = tty < 0;
    // These bytes came from the stream that is now the caller's, so they must not act as the
    // sysop's keys.
    keyBytes.clear();
    if (tty >= 0) MakeRaw(tty, SavedKeyboard, true);
}

void LinuxPlatform::PortOpen(int16_t port, int16_t& status, int16_t dataBits, int16_t parity,
                             int32_t speed, int16_t flowControl, int16_t useFossil) {
    (void)useFossil; // the kernel's driver serves both kinds of port
    State& s = *state;
    std::string device = port >= 1 && port <= 8 ? s.ports[static_cast<size_t>(port)] : "";
    // Serial devices count from 0: port 1 without a mapping is /dev/ttyS0.
    if (device.empty()) device = "/dev/ttyS" + std::to_string(port - 1);
    status = 0;
    if (device == "stdio") {
        s.LeaveStandardStreams();
        s.lineIsStdio = true;
        s.lineIn = STDIN_FILENO;
        s.lineOut = STDOUT_FILENO;
        if (isatty(STDIN_FILENO)) MakeRaw(STDIN_FILENO, SavedLine, false);
    } else {
        // O_NONBLOCK keeps the open from waiting for a carrier and makes a held-off write return
        // EAGAIN, which FlushLine's time limit depends on. O_NOCTTY keeps the port from becoming
        // the controlling terminal.
        int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            throw std::runtime_error("cannot open port " + std::to_string(port) + " (" + device +
                                     "): " + std::strerror(errno));
        }
        termios mode;
        if (tcgetattr(fd, &mode) == 0) {
            // This comes first because it sets eight bits without parity and clears IXON; the
            // settings asked for are laid over it. A flowControl of 1 gives XON/XOFF, 2 gives
            // RTS/CTS and 3 both.
            cfmakeraw(&mode);
            mode.c_cflag |= CREAD | CLOCAL | HUPCL;
            mode.c_cflag &= static_cast<tcflag_t>(~(CSIZE | PARENB | CRTSCTS));
            mode.c_cflag |= dataBits == 7 ? CS7 : CS8;
            if (parity != 0) mode.c_cflag |= PARENB;
            if (flowControl & 2) mode.c_cflag |= CRTSCTS;
            if (flowControl & 1) mode.c_iflag |= IXON | IXOFF;
            cfsetspeed(&mode, SpeedConstant(speed));
            tcsetattr(fd, TCSANOW, &mode);
        }
        int lines = 0;
        // When a device refuses this request, ProbeCarrier relies on poll alone.
        s.hasModemLines = ioctl(fd, TIOCMGET, &lines) == 0;
        s.lineIn = s.lineOut = fd;
    }
    // A hang-up from before the opening must not count against the new call.
    s.carrierLost = false;
    HangupSignalled = 0;
}

void LinuxPlatform::PortSetCarrierAbort(int16_t mode) {
    state->carrierAbort = mode;
}

bool LinuxPlatform::PortCarrierLost() {
    State& s = *state;
    if (s.lineOut < 0) return false;
    // Probed at most every 10 ms: the test runs before every byte sent.
    if (!s.carrierLost && MonotonicSeconds() - s.lastCarrierProbe > 0.01) s.ProbeCarrier();
    return s.carrierLost || HangupSignalled;
}

bool LinuxPlatform::PortDataWaiting() {
    State& s = *state;
    if (s.lineIn < 0) return false;
    // The caller should see the prompt before an answer is looked for.
    if (!s.lineOutBytes.empty()) s.FlushLine(30);
    if (s.lineInBytes.empty()) s.ReadLine();
    return !s.lineInBytes.empty();
}

// Returns 0 when nothing is waiting, which looks the same as a received zero byte; PortDataWaiting
// tells them apart beforehand.
unsigned char LinuxPlatform::PortReadByte() {
    State& s = *state;
    if (s.lineInBytes.empty() && !PortDataWaiting()) return 0;
    unsigned char byte = static_cast<unsigned char>(s.lineInBytes.front());
    s.lineInBytes.erase(0, 1);
    return byte;
}

// Without an open port the byte is dropped and counts as sent, so a local session runs the same
// code. True may also mean only that the byte is held: a failure shows at the flush, when 1024
// bytes have gathered.
bool LinuxPlatform::PortWriteByte(unsigned char byte) {
    State& s = *state;
    if (s.lineOut < 0) return true;
    if ((s.carrierLost || HangupSignalled) && s.carrierAbort == 1) return false;
    if (s.lineStalled) return false;
    s.lineOutBytes += static_cast<char>(byte);
    if (s.lineOutBytes.size() >= 1024) return s.FlushLine(30);
    return true;
}

// Setting the descriptors to -1 makes a second call harmless, such as the destructor's after an
// explicit close.
void LinuxPlatform::PortClose() {
    State& s = *state;
    if (s.lineOut < 0) return;
    s.FlushLine(5);
    if (SavedLine.fd >= 0) {
        tcsetattr(SavedLine.fd, TCSANOW, &SavedLine.mode);
        SavedLine.fd = -1;
    }
    if (!s.lineIsStdio) close(s.lineOut); // the device hangs up on close
    s.lineIn = s.lineOut = -1;
}

void LinuxPlatform::LocalWrite(const std::string& bytes) {
    State& s = *state;
    if (s.console < 0) return;
    std::string text;
    text.reserve(bytes.size());
    for (char c : bytes) {
        // A form feed clears the screen and homes the cursor. It is replaced before the conversion
        // from CP437, which would otherwise be handed the control byte itself.
        if (c == '\x0c') {
            text += "\x1b[2J\x1b[H";
        } else {
            text += c;
        }
    }
    s.consoleOut += s.consoleUtf8 ? Cp437ToUtf8(text) : text;
    if (s.consoleOut.size() >= 4096) s.FlushConsole();
}

std::string LinuxPlatform::LocalKey() {
    State& s = *state;
    if (s.keyBytes.empty()) s.ReadKeyboard(0);
    if (s.keyBytes.empty()) return "";
    if (!s.keyboardIsTty) {
        // A script's lines: the line end is Enter, a CR LF pair one Enter.
        char c = s.keyBytes.front();
        s.keyBytes.erase(0, 1);
        // The bytes CR LF A give Enter and then A: CR is returned and sets the flag, LF is skipped
        // and clears it. In CR LF LF the second LF is an Enter of its own.
        bool pairedLineFeed = c == '\n' && s.afterCarriageReturn;
        s.afterCarriageReturn = c == '\r';
        if (pairedLineFeed) return LocalKey();
        return std::string(1, c == '\n' ? '\r' : c);
    }
    unsigned char c = static_cast<unsigned char>(s.keyBytes.front());
    if (c == 0x1b) {
        // An ESC alone may be the key or the start of a sequence still arriving; 25 ms decide
        // which.
        if (s.keyBytes.size() == 1) s.ReadKeyboard(25);
        for (const KeyName& key : TerminalKeys) {
            size_t length = std::strlen(key.sequence);
            // ESC [ A matches "[A" from position 1, so three bytes are removed and the key is a
            // zero byte followed by 72.
            if (s.keyBytes.compare(1, length, key.sequence) == 0) {
                s.keyBytes.erase(0, length + 1);
                return std::string{'\0', static_cast<char>(key.scan)};
            }
        }
    }
    // An ESC that begins no known sequence is returned as itself, and the bytes after it follow as
    // ordinary keys.
    s.keyBytes.erase(0, 1);
    if (c == 0x7f) return "\x08";
    if (c == '\n') return "\r";
    return std::string(1, static_cast<char>(c));
}

bool LinuxPlatform::LocalInputEnded() {
    State& s = *state;
    return s.keyBytes.empty() && (s.keyboard < 0 || s.keyboardEnded);
}

// Seconds since the midnight before the start. They run on past 86400 and ignore changes to the
// system clock: a start at 23:59:50 (86390) reads 86410 twenty seconds later.
double LinuxPlatform::Now() {
    return state->startOfDay + (MonotonicSeconds() - state->startMonotonic);
}

void LinuxPlatform::SleepUntil(double when) {
    State& s = *state;
    if (s.lineOut >= 0 && !s.lineOutBytes.empty()) s.FlushLine(30);
    s.FlushConsole();
    // The reverse of Now: with startOfDay 36000 and startMonotonic 500, a `when` of 36002.5
    // becomes 502.5 on the monotonic clock.
    double target = s.startMonotonic + (when - s.startOfDay);
    timespec ts;
    ts.tv_sec = static_cast<time_t>(std::floor(target));
    ts.tv_nsec = static_cast<long>((target - std::floor(target)) * 1e9);
    // The deadline is absolute, so sleeping again after a signal does not lengthen the wait. The
    // error comes as the return value, not in errno.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
        if (EndSignalled) return;
    }
}

void LinuxPlatform::WaitForInput(double when) {
    State& s = *state;
    if (s.lineOut >= 0 && !s.lineOutBytes.empty()) s.FlushLine(30);
    s.FlushConsole();
    // Bytes already read would not wake poll, so they must end the wait here.
    if (!s.keyBytes.empty() || !s.lineInBytes.empty()) return;
    pollfd fds[2];
    nfds_t count = 0;
    if (s.keyboard >= 0 && !s.keyboardEnded) fds[count++] = {s.keyboard, POLLIN, 0};
    if (s.lineIn >= 0 && !s.carrierLost) fds[count++] = {s.lineIn, POLLIN, 0};
    double wait = when - Now();
    // Rounded up, so that 0.4 ms left waits 1 ms instead of making the caller spin on zero waits.
    int ms = wait <= 0 ? 0 : static_cast<int>(std::ceil(wait * 1000));
    if (count == 0) {
        SleepUntil(when);
        return;
    }
    poll(fds, count, ms);
}

std::string LinuxPlatform::DateText() {
    time_t now = time(nullptr);
    tm local;
    localtime_r(&now, &local);
    char text[16];
    strftime(text, sizeof text, "%m-%d-%Y", &local);
    return text;
}

std::string LinuxPlatform::TimeText() {
    time_t now = time(nullptr);
    tm local;
    localtime_r(&now, &local);
    char text[16];
    strftime(text, sizeof text, "%H:%M:%S", &local);
    return text;
}

std::string LinuxPlatform::ProgramPath() {
    char buffer[4096];
    // readlink adds no terminating zero, so the string is built from the returned length.
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return "KESTRO.EXE";
    return std::string(buffer, static_cast<size_t>(n));
}

bool LinuxPlatform::EndRequested() {
    return EndSignalled != 0;
}

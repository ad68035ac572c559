/*
 * Turns a port and its setting into an open line and later gives everything back. LineOpen lets
 * ChooseLine pick the kind, one of three openers fills in the Line, and ChooseTelnet comes last
 * because it needs to know whether the line is a socket. Whatever an opener changes or opens is
 * recorded in the Line itself, and LineClose works from that record alone. The openers carry on
 * straight after LineFail, so they rely on it not returning.
 */
#include "platform/linux/line.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "platform/inherited.h"
#include "platform/linux/terminal_modes.h"

namespace {

// A speed outside the list falls to the default: 14400, for example, gives B115200.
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
    default:
        return B115200;
    }
}

enum class Kind { Terminal, Socket, Pipe, Other };

// A character device that is no terminal, such as /dev/null, counts as Other, and so does a
// descriptor that can't be examined.
Kind KindOf(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0) return Kind::Other;
    if (S_ISSOCK(st.st_mode)) return Kind::Socket;
    if (S_ISFIFO(st.st_mode)) return Kind::Pipe;
    if (S_ISCHR(st.st_mode) && isatty(fd)) return Kind::Terminal;
    return Kind::Other;
}

const char* KindReason(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0) return std::strerror(errno);
    if (S_ISDIR(st.st_mode)) return "a directory, not a line";
    if (S_ISREG(st.st_mode)) return "a regular file, not a line";
    return "neither a terminal nor a socket";
}

// Raw 8N1; everything else (speed, flow control, modem control) as the BBS
// left it, since it may have locked the port for its modem.
void MakeLineRaw(Line& line, int fd, const LineSetting& setting, int32_t dropSpeed) {
    termios mode;
    // The old mode must be saved before anything changes; if it can't be, the terminal is left as
    // it was and is not listed for restoring.
    if (!SaveTerminalMode(fd) || tcgetattr(fd, &mode) != 0) return;
    // The first terminal made raw takes slot 0 and the second slot 1, which is enough for standard
    // input and output on different terminals.
    line.rawFd[line.rawFd[0] < 0 ? 0 : 1] = fd;
    // ICRNL would turn the caller's Enter from CR into LF, and ISTRIP would cut the eighth bit off
    // every byte. IXON is left out because flow control stays as found.
    mode.c_iflag &=
        static_cast<tcflag_t>(~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL));
    mode.c_oflag &= static_cast<tcflag_t>(~OPOST);
    // Without ISIG a Ctrl-C from the caller arrives as byte 3 instead of raising SIGINT here;
    // without ICANON bytes arrive before the end of a line.
    mode.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHONL | ICANON | ISIG | IEXTEN));
    // CSIZE is a field of several bits, so it has to be cleared before CS8 is set.
    mode.c_cflag &= static_cast<tcflag_t>(~(CSIZE | PARENB | CSTOPB));
    mode.c_cflag |= CS8 | CREAD;
    // With a minimum of 0, a read with nothing waiting could return 0, which LineReceive takes for
    // a hang-up; with 1 it fails with EAGAIN instead.
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    if (setting.speed == LineSpeed::Drop) cfsetspeed(&mode, SpeedConstant(dropSpeed));
    tcsetattr(fd, TCSANOW, &mode);
}

// A non-blocking handle of our own on a descriptor the BBS shares with us, so
// its flags stay as they are; a socket needs none (recv and send say so per
// call). Only where no handle of our own can be had is the shared one changed,
// and changed back at the end.
int OwnNonBlocking(Line& line, int fd, int accessMode, int slot) {
    // line.socket must be settled before this call, or a socket would get its shared flags changed
    // for nothing.
    if (line.socket) return fd;
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    // Opening through /proc makes a new open file description with flags of its own; dup would
    // still share them with the BBS. A socket can't be opened this way, so one paired with a pipe
    // or a terminal takes the fallback below.
    int own = open(path.c_str(), accessMode | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (own >= 0) {
        if (slot == 0) line.ownsIn = true;
        if (slot == 1) line.ownsOut = true;
        return own;
    }
    int flags = fcntl(fd, F_GETFL);
    // A descriptor that is already non-blocking is not recorded, so LineClose leaves its flags
    // alone.
    if (flags >= 0 && !(flags & O_NONBLOCK)) {
        line.sharedFlagsFd[slot] = fd;
        line.sharedFlags[slot] = flags;
        fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    }
    return fd;
}

// Compares the device numbers, so two separate opens of the same terminal match.
bool SameTerminal(int a, int b) {
    struct stat sa, sb;
    return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && S_ISCHR(sa.st_mode) && S_ISCHR(sb.st_mode) &&
           sa.st_rdev == sb.st_rdev;
}

// A pseudo-terminal has no modem lines and refuses the request, so carrier is not watched there.
bool HasModemLines(int fd) {
    int lines = 0;
    return ioctl(fd, TIOCMGET, &lines) == 0;
}

void OpenDevice(Line& line, int port, const LineSetting& setting, const std::string& device,
                int32_t dropSpeed) {
    LineSetting named = setting;
    named.device = device;
    if (device == NoSerialPort) LineFail(port, named, "a serial port's number is 1 or more");
    // O_NONBLOCK also keeps the open from waiting for carrier, and O_NOCTTY keeps the port from
    // becoming the controlling terminal.
    int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) LineFail(port, named, std::strerror(errno));
    if (KindOf(fd) != Kind::Terminal) {
        // The reason is fetched before the close, since KindReason examines the descriptor itself.
        std::string reason = KindReason(fd);
        close(fd);
        LineFail(port, named, reason);
    }
    line.in = line.out = fd;
    // Both directions share one descriptor, so ownsIn alone is set and it is closed once.
    line.ownsIn = true;
    line.modemLines = HasModemLines(fd);
    MakeLineRaw(line, fd, setting, dropSpeed);
}

// Both streams are checked before either is touched, so a bad standard output is reported while
// the terminal on standard input still has its old mode.
void OpenStandardStreams(Line& line, int port, const LineSetting& setting, int32_t dropSpeed) {
    for (int fd : {STDIN_FILENO, STDOUT_FILENO}) {
        if (fcntl(fd, F_GETFD) < 0)
            LineFail(port, setting, "standard stream " + std::to_string(fd) + " is closed");
        if (KindOf(fd) == Kind::Other)
            LineFail(port, setting,
                     "standard stream " + std::to_string(fd) + " is " + KindReason(fd));
    }
    // One flag chooses the calls for both directions, so both ends must be sockets: send on a pipe
    // would fail.
    line.socket = KindOf(STDIN_FILENO) == Kind::Socket && KindOf(STDOUT_FILENO) == Kind::Socket;
    if (KindOf(STDIN_FILENO) == Kind::Terminal) {
        line.modemLines = HasModemLines(STDIN_FILENO);
        MakeLineRaw(line, STDIN_FILENO, setting, dropSpeed);
    }
    // Saved twice, the second copy would hold the raw settings of the first change.
    if (KindOf(STDOUT_FILENO) == Kind::Terminal && !SameTerminal(STDIN_FILENO, STDOUT_FILENO))
        MakeLineRaw(line, STDOUT_FILENO, setting, dropSpeed);
    line.in = OwnNonBlocking(line, STDIN_FILENO, O_RDONLY, 0);
    line.out = OwnNonBlocking(line, STDOUT_FILENO, O_WRONLY, 1);
}

void OpenDescriptor(Line& line, int port, const LineSetting& setting, int n, int32_t dropSpeed) {
    // A DOOR32.SYS names the descriptor; the sysop looks for it there.
    const std::string of = setting.door32.file.empty()
                               ? ""
                               : "descriptor " + std::to_string(setting.door32.handle) + " of " +
                                     setting.door32.file + ": ";
    if (n < 0) LineFail(port, setting, of + "not a descriptor number");
    // A number that is open now may belong to something this program opened itself, so it must
    // also have been noted as inherited.
    if (!InheritedHandle(n)) LineFail(port, setting, of + NotInherited);
    if (fcntl(n, F_GETFD) < 0) LineFail(port, setting, of + std::strerror(errno));
    const Kind kind = KindOf(n);
    if (kind != Kind::Socket && kind != Kind::Terminal) LineFail(port, setting, of + KindReason(n));
    line.socket = kind == Kind::Socket;
    if (kind == Kind::Terminal) {
        line.modemLines = HasModemLines(n);
        MakeLineRaw(line, n, setting, dropSpeed);
    }
    int own = OwnNonBlocking(line, n, O_RDWR, 0);
    line.in = line.out = own;
}

} // namespace

// Ports count from 1 and devices from 0: port 1 is /dev/ttyS0.
std::string DefaultPortDevice(int port) {
    return "/dev/ttyS" + std::to_string(port - 1);
}

Line LineOpen(int port, const LineSetting& setting, int32_t dropSpeed) {
    Line line;
    const LineChoice choice = ChooseLine(port, setting);
    switch (choice.kind) {
    case LineKind::StandardStreams:
        OpenStandardStreams(line, port, setting, dropSpeed);
        break;
    case LineKind::Door32:
        if (setting.door32.comm == Door32Comm::Local)
            LineFail(port, setting,
                     setting.door32.file + " says the call is local, without a line");
        OpenDescriptor(line, port, setting, choice.descriptor, dropSpeed);
        break;
    case LineKind::Descriptor:
        OpenDescriptor(line, port, setting, choice.descriptor, dropSpeed);
        break;
    case LineKind::Device:
        OpenDevice(line, port, setting, choice.device, dropSpeed);
        break;
    }
    ChooseTelnet(line, choice, setting, line.socket);
    return line;
}

// Modes and flags go back before the closes, because a device opened here is restored through the
// very descriptor that is then closed. Each record is reset afterwards, so a second call does
// nothing.
void LineClose(Line& line) {
    for (int& fd : line.rawFd) {
        if (fd >= 0) RestoreTerminalMode(fd);
        fd = -1;
    }
    for (int slot = 0; slot < 2; ++slot) {
        if (line.sharedFlagsFd[slot] >= 0)
            fcntl(line.sharedFlagsFd[slot], F_SETFL, line.sharedFlags[slot]);
        line.sharedFlagsFd[slot] = -1;
    }
    if (line.ownsOut && line.out != line.in) close(line.out);
    if (line.ownsIn) close(line.in);
    line.in = line.out = -1;
    line.ownsIn = line.ownsOut = false;
}

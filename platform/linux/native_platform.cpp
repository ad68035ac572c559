#include "platform/native_platform.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/inherited.h"
#include "platform/key_decoder.h"
#include "platform/line.h"
#include "platform/line_choice.h"
#include "platform/linux/terminal_modes.h"
#include "platform/program_path.h"
#include "platform/signals.h"

namespace {

// The carrier test runs before every byte sent; a look at the line every
// 10 ms sees a hang-up as soon as a caller could notice.
constexpr double CarrierProbeSpacing = 0.01;
// A serial device tells a dropped DCD only when asked.
constexpr double ModemLinesProbeSpacing = 0.1;
constexpr size_t LineWriteChunk = 1024;
constexpr double ClosingFlushSeconds = 5;
constexpr double EncodingAnswerSeconds = 0.5;
// Two round trips (the window size, then the terminal type asked for once the
// client agrees); only a client that keeps silent waits it out.
constexpr double TelnetAnswerSeconds = 1;
// The bytes of one escape sequence follow each other at once, even at 300
// bit/s (33 ms a byte); an ESC with nothing behind it for longer is the key.
constexpr double EscapeGapSeconds = 0.05;

} // namespace

struct NativePlatform::State {
    std::string programPath;
    LocalConsole console;
    std::array<LineSetting, 9> ports;
    bool stdioTaken = false;
    Line line;
    bool lineOpen = false;
    int16_t carrierAbort = 0;
    double lastCarrierProbe = 0;

    void Flush() {
        if (lineOpen && !line.outBytes.empty()) LineFlush(line, LineGiveUpSeconds);
        LocalConsoleFlush(console);
    }
    void ProbeCarrier() {
        lastCarrierProbe = MonotonicSeconds();
        LineProbeCarrier(line);
    }
    // Blocks in poll until a key on either side, a hang-up, a signal or the time.
    void Wait(double seconds, bool forKeys) {
        pollfd fds[3];
        nfds_t count = 0;
        if (SignalWakeDescriptor() >= 0) fds[count++] = {SignalWakeDescriptor(), POLLIN, 0};
        if (forKeys && console.keyboard >= 0 && !console.keyboardEnded)
            fds[count++] = {console.keyboard, POLLIN, 0};
        if (lineOpen && !line.lost) {
            fds[count++] = {line.in, static_cast<short>(forKeys ? POLLIN : 0), 0};
            if (line.modemLines) seconds = std::min(seconds, ModemLinesProbeSpacing);
        }
        poll(fds, count, PollMilliseconds(seconds));
        // A hang-up seen by the wait is the carrier's loss at the next test.
        if (lineOpen) ProbeCarrier();
    }
};

NativePlatform::NativePlatform(const char* startedAs) : state(std::make_unique<State>()) {
    // Before the program opens anything of its own.
    NoteInheritedHandles();
    StartOfDaySeconds(); // the clock's base is the program's start
    state->programPath = StartedProgramPath(startedAs ? startedAs : "");
    InstallSignalHandlers();
    LocalConsoleOpen(state->console);
    std::atexit(RestoreAllTerminalModes);
}

NativePlatform::~NativePlatform() {
    if (state->lineOpen) PortClose();
    LocalConsoleClose(state->console);
    RestoreAllTerminalModes();
}

void NativePlatform::MapPort(int port, const LineSetting& setting) {
    State& s = *state;
    if (port >= 1 && port <= 8) s.ports[static_cast<size_t>(port)] = setting;
    // Standard input and output are the caller's from now on, before the
    // status row or any lock text could reach the caller.
    const LineChoice choice = ChooseLine(port, setting);
    const bool standardStream =
        choice.kind == LineKind::StandardStreams ||
        ((choice.kind == LineKind::Descriptor || choice.kind == LineKind::Door32) &&
         choice.descriptor >= 0 && choice.descriptor <= 2);
    if (standardStream && !s.stdioTaken) {
        s.stdioTaken = true;
        LocalConsoleLeaveStdio(s.console);
    }
}

void NativePlatform::PortOpen(int port, int32_t speed) {
    // 8N1: the kernel's driver serves every kind of port, and flow control is
    // the BBS's to set on the device.
    State& s = *state;
    const LineSetting setting =
        port >= 1 && port <= 8 ? s.ports[static_cast<size_t>(port)] : LineSetting{};
    s.line = LineOpen(port, setting, speed);
    s.lineOpen = true;
    // Only where told: a negotiation sent into a BBS's plain relay would reach
    // the caller as garbage, and a BBS's telnet socket has had its own.
    if (s.line.telnet && setting.telnet == TelnetMode::Yes) {
        s.line.outBytes += TelnetStart(s.line.telnetState);
        LineAwaitTelnetAnswers(s.line, TelnetAnswerSeconds);
    }
    if (setting.encoding == LineEncoding::Utf8) s.line.utf8 = true;
    bool lowGlyphs = setting.glyphs != LowGlyphs::Ascii;
    if (setting.encoding == LineEncoding::Auto) {
        const TerminalLook look = LineAskTerminal(s.line, EncodingAnswerSeconds);
        s.line.utf8 = look.utf8;
        if (setting.glyphs == LowGlyphs::Auto) lowGlyphs = look.lowGlyphs;
    }
    s.line.standIns = !lowGlyphs;
    s.ProbeCarrier();
}

void NativePlatform::PortSetCarrierAbort(int16_t mode) {
    state->carrierAbort = mode;
}

bool NativePlatform::PortCarrierLost() {
    State& s = *state;
    if (!s.lineOpen) return false;
    if (!s.line.lost && MonotonicSeconds() - s.lastCarrierProbe > CarrierProbeSpacing)
        s.ProbeCarrier();
    return s.line.lost;
}

bool NativePlatform::PortDataWaiting() {
    State& s = *state;
    if (!s.lineOpen) return false;
    if (!s.line.outBytes.empty()) LineFlush(s.line, LineGiveUpSeconds);
    if (s.line.keys.empty()) LineReceive(s.line);
    return !s.line.keys.empty();
}

std::string NativePlatform::PortReadKey() {
    State& s = *state;
    if (s.line.keys.empty() && !PortDataWaiting()) return "";
    DecodedKey key = DecodeLineKey(s.line.keys, false);
    while (key.consumed == 0 && LineAwaitKeys(s.line, EscapeGapSeconds))
        key = DecodeLineKey(s.line.keys, false);
    if (key.consumed == 0) key = DecodeLineKey(s.line.keys, true);
    s.line.keys.erase(0, key.consumed);
    return key.key;
}

bool NativePlatform::PortWriteByte(unsigned char byte) {
    State& s = *state;
    if (!s.lineOpen) return true;
    if (s.line.lost && s.carrierAbort == 1) return false;
    if (s.line.stalled || EndSignalled()) return false;
    LineSend(s.line, byte);
    if (s.line.outBytes.size() >= LineWriteChunk) return LineFlush(s.line, LineGiveUpSeconds);
    return true;
}

bool NativePlatform::PortFlush() {
    State& s = *state;
    if (!s.lineOpen) return true;
    if (s.line.stalled || s.line.lost) return false;
    return s.line.outBytes.empty() || LineFlush(s.line, LineGiveUpSeconds);
}

CallerTerminal NativePlatform::PortTerminal() {
    const State& s = *state;
    if (!s.lineOpen || !s.line.telnet) return {};
    const TelnetState& t = s.line.telnetState;
    return {t.width, t.height, t.terminalType};
}

void NativePlatform::PortClose() {
    State& s = *state;
    if (!s.lineOpen) return;
    // The farewell still reaches a caller who is there; nothing is waited
    // for after a hang-up, a signal or a stall.
    if (!s.line.outBytes.empty()) LineFlush(s.line, ClosingFlushSeconds);
    LineClose(s.line);
    s.lineOpen = false;
}

void NativePlatform::LocalWrite(const std::string& bytes) {
    LocalConsoleWrite(state->console, bytes);
}

std::string NativePlatform::LocalKey() {
    return LocalConsoleKey(state->console);
}

bool NativePlatform::LocalInputEnded() {
    const LocalConsole& c = state->console;
    return c.keyBytes.empty() && (c.keyboard < 0 || c.keyboardEnded);
}

void NativePlatform::SysopRun() {
    LocalConsoleForSysop(state->console);
}

void NativePlatform::StandardOutput(const std::string& bytes) {
    // After what the console holds, when standard output is the console too.
    LocalConsoleFlush(state->console);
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

namespace {

bool SameFile(int a, int b) {
    struct stat first, second;
    return a >= 0 && b >= 0 && fstat(a, &first) == 0 && fstat(b, &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// A door started on a socket or a pty may have all three standard streams on
// the caller's line; a socket is never the sysop's, even before it is mapped.
bool StandardErrorIsTheCallers(const NativePlatform::State& s) {
    struct stat err;
    if (fstat(STDERR_FILENO, &err) != 0 || S_ISSOCK(err.st_mode)) return true;
    if (s.stdioTaken &&
        (SameFile(STDERR_FILENO, STDIN_FILENO) || SameFile(STDERR_FILENO, STDOUT_FILENO)))
        return true;
    return s.lineOpen &&
           (SameFile(STDERR_FILENO, s.line.in) || SameFile(STDERR_FILENO, s.line.out));
}

} // namespace

void NativePlatform::SysopNotice(const std::string& text) {
    State& s = *state;
    if (s.console.out >= 0) {
        LocalConsoleWrite(s.console, "\r\n" + text + "\r\n");
        LocalConsoleFlush(s.console);
        return;
    }
    if (StandardErrorIsTheCallers(s)) return;
    const std::string line = text + "\n";
    size_t done = 0;
    while (done < line.size()) {
        ssize_t n = write(STDERR_FILENO, line.data() + done, line.size() - done);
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

double NativePlatform::Now() {
    return StartOfDaySeconds() + (MonotonicSeconds() - StartMonotonicSeconds());
}

void NativePlatform::SleepUntil(double when) {
    State& s = *state;
    s.Flush();
    for (double left = when - Now(); left > 0 && !EndSignalled(); left = when - Now())
        s.Wait(left, false);
}

void NativePlatform::WaitForInput(double when) {
    State& s = *state;
    s.Flush();
    if (!s.console.keyBytes.empty() || (s.lineOpen && !s.line.keys.empty())) return;
    s.Wait(when - Now(), true);
}

std::string NativePlatform::DateText() {
    return WallClockText("%m-%d-%Y");
}

std::string NativePlatform::TimeText() {
    return WallClockText("%H:%M:%S");
}

std::string NativePlatform::ProgramPath() {
    return state->programPath;
}

std::string NativePlatform::SettingsFileNamed() {
    const char* named = std::getenv("KESTRO_INI");
    return named ? named : "";
}

uint32_t NativePlatform::ProcessId() {
    return static_cast<uint32_t>(getpid());
}

bool NativePlatform::EndRequested() {
    return EndSignalled();
}

// The native platform, the same on every system: the caller's line
// (line.h), the sysop's console (console.h) and the clocks, over the few
// calls each system makes its own (native_parts.h).
#include "platform/native_platform.h"

#include <array>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/inherited.h"
#include "platform/key_decoder.h"
#include "platform/line.h"
#include "platform/line_choice.h"
#include "platform/native_parts.h"
#include "platform/program_path.h"
#include "platform/signals.h"

namespace {

// The carrier test runs before every byte sent; a look at the line every
// 10 ms sees a hang-up as soon as a caller could notice.
constexpr double CarrierProbeSpacing = 0.01;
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
    OwnedConsole console = LocalConsoleNew();
    std::array<LineSetting, 9> ports;
    bool stdioTaken = false;
    OwnedLine line; // while the port is open
    int16_t carrierAbort = 0;
    double lastCarrierProbe = 0;

    LineProtocol* Open() { return line ? &ProtocolOf(*line) : nullptr; }
    void Flush() {
        if (line && !ProtocolOf(*line).outBytes.empty()) LineFlush(*line, LineGiveUpSeconds);
        LocalConsoleFlush(*console);
    }
    void ProbeCarrier() {
        lastCarrierProbe = MonotonicSeconds();
        LineProbeCarrier(*line);
    }
    void Wait(double seconds, bool forKeys) {
        const bool watchLine = line && !ProtocolOf(*line).lost;
        SystemWait(*console, watchLine ? line.get() : nullptr, forKeys, seconds);
        // A hang-up seen by the wait is the carrier's loss at the next test.
        if (line) ProbeCarrier();
    }
};

NativePlatform::NativePlatform(const char* startedAs) : state(std::make_unique<State>()) {
    // Before the program opens anything of its own.
    NoteInheritedHandles();
    StartOfDaySeconds(); // the clock's base is the program's start
    state->programPath = StartedProgramPath(startedAs ? startedAs : "");
    InstallSignalHandlers();
    LocalConsoleOpen(*state->console);
    SystemStart(*state->console);
}

NativePlatform::~NativePlatform() {
    if (state->line) PortClose();
    SystemEnd(*state->console);
}

void NativePlatform::MapPort(int port, const LineSetting& setting) {
    State& s = *state;
    if (port >= 1 && port <= 8) s.ports[static_cast<size_t>(port)] = setting;
    // Standard input and output are the caller's from now on, before the
    // status row or any lock text could reach the caller.
    if (TakesStandardStreams(ChooseLine(port, setting)) && !s.stdioTaken) {
        s.stdioTaken = true;
        LocalConsoleLeaveStdio(*s.console);
    }
}

void NativePlatform::PortOpen(int port, int32_t speed) {
    // 8N1: the system's driver serves every kind of port, and flow control
    // is the BBS's to set on the device.
    State& s = *state;
    const LineSetting setting =
        port >= 1 && port <= 8 ? s.ports[static_cast<size_t>(port)] : LineSetting{};
    s.line = LineOpenOwned(port, setting, speed);
    LineProtocol& line = ProtocolOf(*s.line);
    // Only where told: a negotiation sent into a BBS's plain relay would reach
    // the caller as garbage, and a BBS's telnet socket has had its own.
    if (line.telnet && setting.telnet == TelnetMode::Yes) {
        line.outBytes += TelnetStart(line.telnetState);
        LineAwaitTelnetAnswers(*s.line, TelnetAnswerSeconds);
    }
    if (setting.encoding == LineEncoding::Utf8) line.utf8 = true;
    bool lowGlyphs = setting.glyphs != LowGlyphs::Ascii;
    if (setting.encoding == LineEncoding::Auto) {
        const TerminalLook look = LineAskTerminal(*s.line, EncodingAnswerSeconds);
        line.utf8 = look.utf8;
        if (setting.glyphs == LowGlyphs::Auto) lowGlyphs = look.lowGlyphs;
    }
    line.standIns = !lowGlyphs;
    s.ProbeCarrier();
}

void NativePlatform::PortSetCarrierAbort(int16_t mode) {
    state->carrierAbort = mode;
}

bool NativePlatform::PortCarrierLost() {
    State& s = *state;
    const LineProtocol* line = s.Open();
    if (!line) return false;
    if (!line->lost && MonotonicSeconds() - s.lastCarrierProbe > CarrierProbeSpacing)
        s.ProbeCarrier();
    return line->lost;
}

bool NativePlatform::PortDataWaiting() {
    State& s = *state;
    const LineProtocol* line = s.Open();
    if (!line) return false;
    if (!line->outBytes.empty()) LineFlush(*s.line, LineGiveUpSeconds);
    if (line->keys.empty()) LineReceive(*s.line);
    return !line->keys.empty();
}

std::string NativePlatform::PortReadKey() {
    State& s = *state;
    LineProtocol* line = s.Open();
    if (!line || (line->keys.empty() && !PortDataWaiting())) return "";
    std::string& keys = line->keys;
    DecodedKey key = DecodeLineKey(keys, false);
    while (key.consumed == 0 && LineAwaitKeys(*s.line, EscapeGapSeconds))
        key = DecodeLineKey(keys, false);
    if (key.consumed == 0) key = DecodeLineKey(keys, true);
    keys.erase(0, key.consumed);
    return key.key;
}

bool NativePlatform::PortWriteByte(unsigned char byte) {
    State& s = *state;
    const LineProtocol* line = s.Open();
    if (!line) return true;
    if (line->lost && s.carrierAbort == 1) return false;
    if (line->stalled || EndSignalled()) return false;
    LineSend(*s.line, byte);
    if (line->outBytes.size() >= LineWriteChunk) return LineFlush(*s.line, LineGiveUpSeconds);
    return true;
}

bool NativePlatform::PortFlush() {
    State& s = *state;
    const LineProtocol* line = s.Open();
    if (!line) return true;
    if (line->stalled || line->lost) return false;
    return line->outBytes.empty() || LineFlush(*s.line, LineGiveUpSeconds);
}

CallerTerminal NativePlatform::PortTerminal() {
    const LineProtocol* line = state->Open();
    if (!line || !line->telnet) return {};
    const TelnetState& t = line->telnetState;
    return {t.width, t.height, t.terminalType};
}

void NativePlatform::PortClose() {
    State& s = *state;
    if (!s.line) return;
    // The farewell still reaches a caller who is there; nothing is waited
    // for after a hang-up, a signal or a stall.
    if (!ProtocolOf(*s.line).outBytes.empty()) LineFlush(*s.line, ClosingFlushSeconds);
    LineClose(*s.line);
    s.line.reset();
}

void NativePlatform::LocalWrite(const std::string& bytes) {
    LocalConsoleWrite(*state->console, bytes);
}

std::string NativePlatform::LocalKey() {
    return LocalConsoleKey(*state->console);
}

bool NativePlatform::LocalInputEnded() {
    return LocalConsoleInputEnded(*state->console);
}

void NativePlatform::SysopRun() {
    LocalConsoleForSysop(*state->console);
}

void NativePlatform::StandardOutput(const std::string& bytes) {
    // After what the console holds, when standard output is the console too.
    LocalConsoleFlush(*state->console);
    WriteStandardOutput(bytes);
}

void NativePlatform::SysopNotice(const std::string& text) {
    State& s = *state;
    if (LocalConsoleShown(*s.console)) {
        LocalConsoleWrite(*s.console, "\r\n" + text + "\r\n");
        LocalConsoleFlush(*s.console);
        return;
    }
    NoticeOnStandardError(text, s.stdioTaken, s.line.get());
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
    const LineProtocol* line = s.Open();
    if (LocalConsoleHasKeys(*s.console) || (line && !line->keys.empty())) return;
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
    return EnvironmentValue("KESTRO_INI");
}

uint32_t NativePlatform::ProcessId() {
    return SystemProcessId();
}

bool NativePlatform::EndRequested() {
    return EndSignalled();
}

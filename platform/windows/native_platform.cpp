#include "platform/native_platform.h"

#include <array>
#include <cstdlib>

#include "platform/clock.h"
#include "platform/inherited.h"
#include "platform/key_decoder.h"
#include "platform/line_choice.h"
#include "platform/program_path.h"
#include "platform/signals.h"
#include "platform/windows/console.h"
#include "platform/windows/line.h"

namespace {

// The same moments as on Linux (linux/native_platform.cpp says why).
constexpr double CarrierProbeSpacing = 0.01;
constexpr size_t LineWriteChunk = 1024;
constexpr double ClosingFlushSeconds = 5;
constexpr double EncodingAnswerSeconds = 0.5;
constexpr double TelnetAnswerSeconds = 1;
constexpr double EscapeGapSeconds = 0.05;

// The console as it was, for every way out, a failure's included.
WinConsole* ConsoleToRestore = nullptr;
void RestoreConsoleAtExit() {
    if (ConsoleToRestore) WinConsoleClose(*ConsoleToRestore);
    ConsoleToRestore = nullptr;
}

} // namespace

struct NativePlatform::State {
    std::string programPath;
    WinConsole console;
    std::array<LineSetting, 9> ports;
    bool stdioTaken = false;
    WinLine line;
    bool lineOpen = false;
    int16_t carrierAbort = 0;
    double lastCarrierProbe = 0;

    void Flush() {
        if (lineOpen && !line.outBytes.empty()) WinLineFlush(line, LineGiveUpSeconds);
        WinConsoleFlush(console);
    }
    void ProbeCarrier() {
        lastCarrierProbe = MonotonicSeconds();
        WinLineProbeCarrier(line);
    }
    void Wait(double seconds, bool forKeys) {
        HANDLE keyboard = forKeys ? WinConsoleWaitable(console) : nullptr;
        WinLineWait(lineOpen && !line.lost ? &line : nullptr, forKeys, keyboard, seconds);
        if (lineOpen) ProbeCarrier();
    }
};

NativePlatform::NativePlatform(const char* startedAs) : state(std::make_unique<State>()) {
    // Before the program opens anything of its own.
    NoteInheritedHandles();
    StartOfDaySeconds();
    state->programPath = StartedProgramPath(startedAs ? startedAs : "");
    InstallSignalHandlers();
    WinConsoleOpen(state->console);
    ConsoleToRestore = &state->console;
    std::atexit(RestoreConsoleAtExit);
}

NativePlatform::~NativePlatform() {
    if (state->lineOpen) PortClose();
    RestoreConsoleAtExit();
}

void NativePlatform::MapPort(int port, const LineSetting& setting) {
    State& s = *state;
    if (port >= 1 && port <= 8) s.ports[static_cast<size_t>(port)] = setting;
    const LineChoice choice = ChooseLine(port, setting);
    if (choice.kind == LineKind::StandardStreams && !s.stdioTaken) {
        s.stdioTaken = true;
        WinConsoleLeaveStdio(s.console);
    }
}

void NativePlatform::PortOpen(int port, int32_t speed) {
    State& s = *state;
    const LineSetting setting =
        port >= 1 && port <= 8 ? s.ports[static_cast<size_t>(port)] : LineSetting{};
    s.line = WinLineOpen(port, setting, speed);
    s.lineOpen = true;
    if (s.line.telnet && setting.telnet == TelnetMode::Yes) {
        s.line.outBytes += TelnetStart(s.line.telnetState);
        WinLineAwaitTelnetAnswers(s.line, TelnetAnswerSeconds);
    }
    if (setting.encoding == LineEncoding::Utf8) s.line.utf8 = true;
    bool lowGlyphs = setting.glyphs != LowGlyphs::Ascii;
    if (setting.encoding == LineEncoding::Auto) {
        const WinTerminalLook look = WinLineAskTerminal(s.line, EncodingAnswerSeconds);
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
    if (!s.line.outBytes.empty()) WinLineFlush(s.line, LineGiveUpSeconds);
    if (s.line.keys.empty()) WinLineReceive(s.line);
    return !s.line.keys.empty();
}

std::string NativePlatform::PortReadKey() {
    State& s = *state;
    if (s.line.keys.empty() && !PortDataWaiting()) return "";
    DecodedKey key = DecodeLineKey(s.line.keys, false);
    while (key.consumed == 0 && WinLineAwaitKeys(s.line, EscapeGapSeconds))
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
    WinLineSend(s.line, byte);
    if (s.line.outBytes.size() >= LineWriteChunk) return WinLineFlush(s.line, LineGiveUpSeconds);
    return true;
}

bool NativePlatform::PortFlush() {
    State& s = *state;
    if (!s.lineOpen) return true;
    if (s.line.stalled || s.line.lost) return false;
    return s.line.outBytes.empty() || WinLineFlush(s.line, LineGiveUpSeconds);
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
    if (!s.line.outBytes.empty()) WinLineFlush(s.line, ClosingFlushSeconds);
    WinLineClose(s.line);
    s.lineOpen = false;
}

void NativePlatform::LocalWrite(const std::string& bytes) {
    WinConsoleWrite(state->console, bytes);
}

std::string NativePlatform::LocalKey() {
    return WinConsoleKey(state->console);
}

bool NativePlatform::LocalInputEnded() {
    const WinConsole& c = state->console;
    return c.keyBytes.empty() && (c.in == INVALID_HANDLE_VALUE || c.keyboardEnded);
}

void NativePlatform::SysopRun() {
    WinConsoleForSysop(state->console);
}

void NativePlatform::StandardOutput(const std::string& bytes) {
    WinConsoleFlush(state->console);
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out == INVALID_HANDLE_VALUE || out == nullptr) return;
    DWORD mode = 0;
    if (GetConsoleMode(out, &mode)) {
        const std::wstring wide = Wide(bytes);
        DWORD n = 0;
        WriteConsoleW(out, wide.data(), static_cast<DWORD>(wide.size()), &n, nullptr);
        return;
    }
    size_t done = 0;
    while (done < bytes.size() && !EndSignalled()) {
        DWORD n = 0;
        if (!WriteFile(out, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &n,
                       nullptr) ||
            n == 0)
            return; // a closed pipe: the reader has gone, nothing is owed
        done += n;
    }
}

void NativePlatform::SysopNotice(const std::string& text) {
    State& s = *state;
    if (s.console.out != INVALID_HANDLE_VALUE) {
        WinConsoleWrite(s.console, "\r\n" + text + "\r\n");
        WinConsoleFlush(s.console);
        return;
    }
    // Standard error may be the caller's socket or pipe, never the sysop's.
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    if (err == INVALID_HANDLE_VALUE || err == nullptr || s.stdioTaken) return;
    const std::string line = text + "\r\n";
    DWORD n = 0;
    WriteFile(err, line.data(), static_cast<DWORD>(line.size()), &n, nullptr);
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
    const wchar_t* named = _wgetenv(L"KESTRO_INI");
    return named ? Narrow(named) : "";
}

uint32_t NativePlatform::ProcessId() {
    return static_cast<uint32_t>(GetCurrentProcessId());
}

bool NativePlatform::EndRequested() {
    return EndSignalled();
}

#pragma once
// The one interface between the module and the operating system. The real
// Linux layer and the scripted fake of the tests both implement it; nothing
// outside platform/ sees a file descriptor.
#include <cstdint>
#include <string>

#include "platform/failure.h"

// Ticks of the PC timer: 1,193,182 / 65,536 per second.
inline constexpr double TicksPerSecond = 1193182.0 / 65536.0;

// How the caller's line of one port is served.
enum class LineSpeed { Keep, Drop };           // a device's own speed, or the drop file's
enum class TelnetMode { Auto, Yes, No };       // auto: telnet when the line is a socket
enum class LineEncoding { Cp437, Utf8, Auto }; // auto: ask the caller's terminal
// The glyphs of the bytes below 0x20 (the pointer's face): the PC's own, or
// printable stand-ins; auto: as the terminal shows them, asked with the encoding.
enum class LowGlyphs { Auto, Pc, Ascii };
// What the BBS's DOOR32.SYS said of this call's line.
enum class Door32Comm { Local = 0, Serial = 1, Telnet = 2 };
inline constexpr const char* Door32Prefix = "door32:";
// What the system calls the number on DOOR32.SYS's line 2.
#ifdef _WIN32
inline constexpr const char* Door32HandleWord = "handle";
#else
inline constexpr const char* Door32HandleWord = "descriptor";
#endif
struct Door32Line {
    std::string file; // the file it was read from, for messages
    Door32Comm comm = Door32Comm::Local;
    int64_t handle = -1; // a descriptor here, a handle on Windows
};
struct LineSetting {
    // A device path, "stdio", "fd:<N>" or "door32:<file>"; empty means
    // /dev/ttyS<n-1>.
    std::string device;
    LineSpeed speed = LineSpeed::Keep;
    TelnetMode telnet = TelnetMode::Auto;
    LineEncoding encoding = LineEncoding::Cp437;
    LowGlyphs glyphs = LowGlyphs::Auto;
    Door32Line door32{}; // read for this call, when the device is door32:<file>
};

// What the caller's terminal told of itself (a telnet client's window size
// and terminal type): 0 and "" for what it did not tell.
struct CallerTerminal {
    int width = 0;
    int height = 0;
    std::string type;
};

struct Platform {
    virtual ~Platform() = default;

    // The caller's line: how port n (1 to 8) is served. PortOpen throws
    // Failure when the line cannot be had.
    virtual void MapPort(int port, const LineSetting& setting) = 0;
    virtual void PortOpen(int port, int32_t speed) = 0;
    virtual void PortSetCarrierAbort(int16_t mode) = 0;
    virtual bool PortCarrierLost() = 0;
    virtual bool PortDataWaiting() = 0;
    // The next key the caller sent: one byte, or a whole escape sequence
    // (waiting a moment for the rest of one); "" when none waits.
    virtual std::string PortReadKey() = 0;
    virtual bool PortWriteByte(unsigned char byte) = 0;
    // Hands every byte written so far to the line; false when they could not
    // all go (a hang-up, or a caller who stopped reading past the give-up).
    virtual bool PortFlush() = 0;
    virtual CallerTerminal PortTerminal() = 0;
    virtual void PortClose() = 0;

    // The sysop's terminal: console mirror and direct screen writes alike.
    virtual void LocalWrite(const std::string& bytes) = 0;
    // One key of the local keyboard without waiting: "", one byte, or 0 and a scan code.
    virtual std::string LocalKey() = 0;
    // True once the local keyboard can never deliver another key.
    virtual bool LocalInputEnded() = 0;
    // This run is the sysop's own (help, INSTALL, UNINSTALL): with no terminal
    // as console (a script, cron, ssh without one), its screen texts go to
    // standard output as plain lines.
    virtual void SysopRun() = 0;
    // Standard output as it is, terminal or not: answers a sysop's shell or
    // script reads (--version, --check), with none of the screen's sequences.
    virtual void StandardOutput(const std::string& bytes) = 0;
    // One line for the sysop when the error log cannot take it: on the
    // sysop's terminal, else on standard error unless that is the caller's.
    virtual void SysopNotice(const std::string& text) = 0;

    // Seconds since midnight of the day the program started, unrounded; keeps
    // counting past 86,400.
    virtual double Now() = 0;
    virtual void SleepUntil(double when) = 0;
    // Blocks until a key may be waiting on either side or `when` has come.
    virtual void WaitForInput(double when) = 0;
    // "MM-DD-YYYY" and "HH:MM:SS" of the wall clock now.
    virtual std::string DateText() = 0;
    virtual std::string TimeText() = 0;

    // The path the program was started by, absolute; a symlink's own, not its target's.
    virtual std::string ProgramPath() = 0;
    // The settings file the environment names for this run (KESTRO_INI), or "".
    virtual std::string SettingsFileNamed() = 0;
    // Differs between the nodes running at once.
    virtual uint32_t ProcessId() = 0;
    // A hang-up or a request to end the run (SIGHUP, SIGTERM, SIGINT, SIGQUIT)
    // has come.
    virtual bool EndRequested() = 0;
};

// The platform of this run; set by main() or by a test.
Platform& Os();
void SetPlatform(Platform* platform);

// Clock readings with the resolution of the PC timer tick.
double ClockSeconds();
int64_t TickCount();
// A hair past the moment tick number `tick` begins, straight from the number:
// rounding tick / TicksPerSecond back up to a boundary can land a tick late.
double TickStart(int64_t tick);
// The first moment at or after `when` at which ClockSeconds() has reached it.
double TickTimeReaching(double when);

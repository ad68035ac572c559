#pragma once
// The built program for real, on the kinds of line a Linux BBS hands a door:
// a pty as standard streams, a pty as serial device, a socket (as standard
// streams or an inherited descriptor, with or without a telnet client), pipes.
// Everything here reports failure by its result, so the benchmarks can use it
// outside GoogleTest.
#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/harness/fixture.h"

using Clock = std::chrono::steady_clock;

inline const std::string Farewell = "Escorting you back to Other Places on ";
inline const std::string Invitation = "Sounds of cheering erupt from the forest...";
inline const std::string RealBbsName = "Real Test BBS";

double SecondsSince(Clock::time_point start);
int32_t TodayOnThisMachine();

// The test's end of a byte stream to the program. What the program sent is
// collected in `seen` (for a telnet line: the data, without commands).
struct LineEnd {
    int readFd = -1;
    int writeFd = -1;
    std::string seen;
    bool closed = false; // the program's end is gone (end of file, EIO)

    LineEnd() = default;
    LineEnd(int read, int write) : readFd(read), writeFd(write) {}
    virtual ~LineEnd();
    LineEnd(const LineEnd&) = delete;
    LineEnd& operator=(const LineEnd&) = delete;

    // Waits up to `seconds` for bytes and takes what has come; true if any did.
    bool Receive(double seconds);
    // Receives until one of `wanted` stands in seen[from...], the line closes
    // or the deadline passes. Returns the text found, or "".
    std::string ReadUntil(const std::vector<std::string>& wanted, double seconds, size_t from = 0);
    // Receives until nothing more comes for `quiet` seconds (or `limit` passes).
    void Drain(double quiet, double limit);
    // Keys as the caller's terminal sends them.
    virtual bool Type(const std::string& keys);
    void Close();

  protected:
    virtual void Take(const char* bytes, size_t count) { seen.append(bytes, count); }
};

// How a BBS between the door and a UTF-8 caller turns the door's CP437 into
// UTF-8 itself: each byte into its glyph, or as iconv does, the bytes below
// 0x80 as they are, so the glyphs below 0x20 become controls.
enum class Conversion { None, Glyphs, Iconv };

// Such a BBS: the caller's screen sees `seen`, the door sent `raw`.
struct TranslatingBbs : LineEnd {
    Conversion conversion = Conversion::None;
    std::string raw;
    using LineEnd::LineEnd;

  protected:
    void Take(const char* bytes, size_t count) override;
};

// A pty pair; the test holds the master.
struct Pty : LineEnd {
    std::string slave;
    Pty();
    void Hangup() { Close(); }
};

// A client speaking telnet on a socket: negotiation is parsed out of the data
// and answered as a well-behaved client answers (only changes of state), or,
// `naive`, every request is agreed to again, as careless clients do.
struct TelnetLine : LineEnd {
    explicit TelnetLine(int socket) : LineEnd(socket, socket) {}
    std::string raw;                   // every byte as received
    std::vector<std::string> commands; // each IAC command or subnegotiation received
    bool answer = true;
    bool naive = false;
    int columns = 80;
    int rows = 25;
    std::string terminalType = "ANSI";

    // Keys as data: a 0xFF byte goes as IAC IAC.
    bool Type(const std::string& keys) override;
    // Bytes exactly as given, commands included.
    bool SendRaw(const std::string& bytes) { return LineEnd::Type(bytes); }
    std::string WindowSize(int cols, int rowCount) const;

  protected:
    void Take(const char* bytes, size_t count) override;

  private:
    enum class At { Data, Iac, Option, Sub, SubIac } at = At::Data;
    unsigned char verb = 0;
    std::string command;
    bool agreed[256][2] = {}; // [option][0: they will, 1: we will]
    void Command(unsigned char verbByte, unsigned char option);
    void Subnegotiation(const std::string& body);
};

inline constexpr unsigned char IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250,
                               SE = 240, NOP = 241, OptEcho = 1, OptSga = 3, OptTtype = 24,
                               OptNaws = 31;
std::string Iac(unsigned char verb, unsigned char option);

// A started program; a run still going at destruction is killed.
struct Program {
    pid_t pid = -1;
    Clock::time_point started;
    rusage usage{};
    Program() = default;
    explicit Program(pid_t child) : pid(child), started(Clock::now()) {}
    Program(Program&& other) noexcept;
    Program& operator=(Program&& other) noexcept;
    ~Program();
    // The exit status, or 128 + the signal that ended it; nothing when it
    // overran and had to be killed.
    std::optional<int> Finish(double seconds);
    void Signal(int sig) const;
};

// The descriptors a child starts with: -1 is /dev/null.
struct ChildStreams {
    int in = -1;
    int out = -1;
    int err = -1;
    std::vector<std::pair<int, int>> inherited; // (descriptor here, number in the child)
};

// Starts argv in `dir` in a new session without a terminal.
pid_t SpawnDetached(const std::string& dir, const std::vector<std::string>& argv,
                    const ChildStreams& streams);
// A run to its end without a terminal, as a script, cron or ssh without one
// starts it (standard input /dev/null): its status, and what it wrote on
// standard output and standard error.
struct RunOutput {
    std::optional<int> status; // nothing when it overran and was killed
    std::string out;
};
RunOutput RunToEnd(const std::string& dir, const std::vector<std::string>& argv,
                   double seconds = 20);
// /DEBUG.MUL as it was when made: a run started in / must log elsewhere.
struct RootLog {
    bool hadOne = false;
    RootLog();
    // True when a run has logged in / since; that log is taken away again.
    bool Written() const;
};
// Starts argv in `dir` with a new pty as standard streams and controlling
// terminal, and the `inherited` descriptors (descriptor here, number in the
// child). The pty's slave side stays open here too when `keepSlave`, so its
// settings can be read after the run.
struct PtyChild {
    pid_t pid = -1;
    int master = -1;
    int slave = -1;   // -1 unless kept
    termios before{}; // the terminal's settings before the program started
};
PtyChild SpawnOnPty(const std::string& dir, const std::vector<std::string>& argv,
                    bool keepSlave = false, const std::vector<std::pair<int, int>>& inherited = {});
// A run on a new pty whose master is the test's end of the line: the program
// is killed, if still going, and the line closed when the run goes.
struct PtyRun {
    PtyChild child;
    Program program;
    LineEnd line;
    PtyRun(const std::string& dir, const std::vector<std::string>& argv)
        : child(SpawnOnPty(dir, argv)), program(child.pid), line(child.master, child.master) {}
    bool Started() const { return child.pid > 0; }
};

// A terminal's settings as `stty -g` prints them, for comparing and showing.
std::string SttyG(const termios& mode);
std::string SttyG(int fd); // "" when fd is no terminal

// A TCP listener on 127.0.0.1 at a free port.
struct Listener {
    int fd = -1;
    int port = 0;
    Listener();
    ~Listener();
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;
    int Accept(double seconds) const; // the connection, or -1
};
// A connected client socket to 127.0.0.1:port, or -1.
int ConnectTo(int port);

// A host directory holding the real program and a remote caller on node 1.
struct RealHost {
    HostDir host;
    explicit RealHost(const std::vector<std::string>& settings = {"Port1 = stdio"},
                      const DropFields& caller = DropFields{.speed = "38400"});
    void Settings(const std::vector<std::string>& settings) const;
    void PlayedToday() const;
    std::string Dir() const { return host.dir.string(); }
    std::string Program() const { return host.Path("KESTRO.EXE"); }
    // argv of a remote visit on node 1.
    std::vector<std::string> VisitArgs() const { return {Program(), "1"}; }
    // A file the program may have named in another case.
    std::string ReadAnyCase(const std::string& name) const;
    // The prize mail and daily record a solved visit leaves for the caller.
    bool PrizeMailed() const;
    bool PlayedTodayRecorded() const;
    std::string ErrorLog() const { return host.Read("DEBUG.MUL"); }
};

// How the program takes a socket: as its standard streams or, door32 style,
// as an already-open descriptor (then stdin and stdout are /dev/null).
enum class SocketAs { Stdio, Descriptor };
inline constexpr int SocketDescriptor = 5;
std::string PortSettingFor(SocketAs as);
pid_t SpawnOnSocket(const RealHost& real, int socket, SocketAs as);

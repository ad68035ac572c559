/*
 * Starts a built program in a host directory and plays the caller at the far end of its line, over
 * a pty, a socket or a pipe. The spawn functions fork, arrange the child's descriptors and
 * environment and exec; Program then owns the pid until Finish reaps it. LineEnd polls its
 * descriptor and hands each chunk to the virtual Take, which fills `seen`, the text ReadUntil
 * searches, so subclasses change only how bytes are decoded. TelnetLine also answers negotiation
 * from inside Take, so its replies go out only while the test is receiving. RealHost writes the
 * files before a run and reads back what the run left.
 */
#include "tests/harness/real_program.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "platform/cp437.h"
#include "services/daily_record.h"

namespace fs = std::filesystem;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// tm counts years from 1900 and months from 0, so 5 March 2024 arrives as 124, 2, 5 and is passed
// on as 2024, 3, 5.
int32_t TodayOnThisMachine() {
    time_t now = time(nullptr);
    tm local;
    localtime_r(&now, &local);
    return DayNumber(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

// ---- lines ---------------------------------------------------------------

LineEnd::~LineEnd() {
    Close();
}

// A pty or socket has the same number in both fields and must be closed once: a second close could
// hit a descriptor another thread has just opened. The -1 makes a later call, such as the
// destructor's, do nothing.
void LineEnd::Close() {
    if (readFd >= 0) close(readFd);
    if (writeFd >= 0 && writeFd != readFd) close(writeFd);
    readFd = writeFd = -1;
}

void TranslatingBbs::Take(const char* bytes, size_t count) {
    const std::string_view sent(bytes, count);
    raw += sent;
    if (conversion == Conversion::Glyphs) {
        seen += Cp437ToUtf8(sent);
        return;
    }
    // Under Iconv the byte 0xC4 becomes a line-drawing glyph while 0x01 stays a control byte;
    // under None both pass unchanged.
    for (char c : sent) {
        const auto b = static_cast<unsigned char>(c);
        if (conversion == Conversion::Iconv && b >= 0x80) {
            AppendUtf8(seen, Cp437ToUnicode(b));
        } else {
            seen += c;
        }
    }
}

bool LineEnd::Receive(double seconds) {
    if (readFd < 0 || closed) return false;
    pollfd p{readFd, POLLIN, 0};
    // The added millisecond rounds up: 0.0004 s would otherwise become 0 and make ReadUntil spin
    // through its last moment without waiting.
    const int ms = seconds <= 0 ? 0 : static_cast<int>(seconds * 1000) + 1;
    int ready = poll(&p, 1, ms);
    if (ready <= 0) return false;
    char buffer[8192];
    ssize_t n = read(readFd, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return false;
    // A read of 0 is end of file; a pty master gives EIO once the slave side has no holder left.
    // Either way the line stays closed for later calls.
    if (n <= 0) {
        closed = true;
        return false;
    }
    Take(buffer, static_cast<size_t>(n));
    return true;
}

std::string LineEnd::ReadUntil(const std::vector<std::string>& wanted, double seconds,
                               size_t from) {
    const auto start = Clock::now();
    for (;;) {
        // The search comes before the checks for time and closing, so text already received is
        // found even with `seconds` 0, and so are the last words of a program that has gone. If
        // several texts are present, the first in `wanted` wins, not the earliest in `seen`.
        for (const std::string& text : wanted)
            if (seen.size() >= from && seen.find(text, from) != std::string::npos) return text;
        const double left = seconds - SecondsSince(start);
        if (left <= 0 || closed) return "";
        Receive(left);
    }
}

// `limit` is checked only between receives, so with quiet 0.5 and limit 2 a wait begun at 1.9 may
// last until 2.4.
void LineEnd::Drain(double quiet, double limit) {
    const auto start = Clock::now();
    while (SecondsSince(start) < limit && Receive(quiet)) {
    }
}

bool LineEnd::Type(const std::string& keys) {
    size_t done = 0;
    // write may accept only part of the keys, so the rest is sent from `done`. After a false
    // return some of them may already have gone.
    while (done < keys.size()) {
        ssize_t n = write(writeFd, keys.data() + done, keys.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

Pty::Pty() {
    // O_NOCTTY keeps the pty from becoming the test's own controlling terminal, and O_CLOEXEC
    // keeps the master out of started programs, where a copy would prevent Hangup from hanging up
    // the line.
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
    readFd = writeFd = master;
    slave = ptsname(master);
}

std::string Iac(unsigned char verb, unsigned char option) {
    return {static_cast<char>(IAC), static_cast<char>(verb), static_cast<char>(option)};
}

// Sizes go high byte first: 80 by 25 is IAC SB 31 0 80 0 25 IAC SE. A size byte of 255 is doubled,
// or it would read as the start of a command.
std::string TelnetLine::WindowSize(int cols, int rowCount) const {
    std::string body{static_cast<char>(OptNaws), static_cast<char>(cols >> 8),
                     static_cast<char>(cols & 0xFF), static_cast<char>(rowCount >> 8),
                     static_cast<char>(rowCount & 0xFF)};
    std::string escaped;
    for (char c : body) {
        escaped += c;
        if (static_cast<unsigned char>(c) == IAC) escaped += c;
    }
    return std::string{static_cast<char>(IAC), static_cast<char>(SB)} + escaped +
           std::string{static_cast<char>(IAC), static_cast<char>(SE)};
}

bool TelnetLine::Type(const std::string& keys) {
    std::string escaped;
    for (char c : keys) {
        escaped += c;
        if (static_cast<unsigned char>(c) == IAC) escaped += c;
    }
    return LineEnd::Type(escaped);
}

// The parser's state lives in members, so a command split between two receives continues where it
// stopped.
void TelnetLine::Take(const char* bytes, size_t count) {
    raw.append(bytes, count);
    for (size_t i = 0; i < count; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        switch (at) {
        case At::Data:
            if (b == IAC) {
                at = At::Iac;
            } else {
                seen += static_cast<char>(b);
            }
            break;
        case At::Iac:
            if (b == IAC) {
                seen += static_cast<char>(b);
                at = At::Data;
            } else if (b == SB) {
                command.clear();
                at = At::Sub;
            } else if (b >= WILL && b <= DONT) {
                verb = b;
                at = At::Option;
            } else {
                commands.push_back(std::string{static_cast<char>(IAC), static_cast<char>(b)});
                at = At::Data;
            }
            break;
        case At::Option:
            // Recorded before it is answered, so `commands` holds the request even when `answer`
            // is off.
            commands.push_back(Iac(verb, b));
            Command(verb, b);
            at = At::Data;
            break;
        case At::Sub:
            if (b == IAC) {
                at = At::SubIac;
            } else {
                command += static_cast<char>(b);
            }
            break;
        case At::SubIac:
            // Inside a subnegotiation IAC SE ends it, while IAC IAC stands for one data byte 255.
            // The recorded command has that doubling undone and lacks the closing IAC SE.
            if (b == SE) {
                commands.push_back(std::string{static_cast<char>(IAC), static_cast<char>(SB)} +
                                   command);
                Subnegotiation(command);
                at = At::Data;
            } else {
                command += static_cast<char>(b);
                at = At::Sub;
            }
            break;
        }
    }
}

void TelnetLine::Command(unsigned char verbByte, unsigned char option) {
    if (!answer) return;
    const bool theyWill = verbByte == WILL || verbByte == WONT;
    const bool positive = verbByte == WILL || verbByte == DO;
    // Echo and SGA are accepted for either side; window size and terminal type only when the
    // program asks this client for them.
    const bool wanted = option == OptEcho || option == OptSga ||
                        (!theyWill && (option == OptNaws || option == OptTtype));
    bool& state = agreed[option][theyWill ? 0 : 1];
    const bool agree = positive && wanted;
    // A first WILL ECHO sets agreed[1][0] and is answered DO ECHO; the same again finds the state
    // unchanged and gets silence. Without this, two ends could acknowledge each other forever.
    if (!naive && state == agree) return; // an acknowledgement is never acknowledged
    state = agree;
    std::string reply;
    if (theyWill) {
        reply = Iac(agree ? DO : DONT, option);
    } else {
        reply = Iac(agree ? WILL : WONT, option);
        // The size may be sent only once the option is agreed, so it follows the WILL in the same
        // write.
        if (agree && option == OptNaws) reply += WindowSize(columns, rows);
    }
    SendRaw(reply);
}

void TelnetLine::Subnegotiation(const std::string& body) {
    if (!answer || body.size() < 2) return;
    if (static_cast<unsigned char>(body[0]) == OptTtype && body[1] == 1) { // SEND
        // The 0 after the option means IS, the answer to SEND. SendRaw is needed here, since Type
        // would double the IAC bytes.
        SendRaw(std::string{static_cast<char>(IAC), static_cast<char>(SB),
                            static_cast<char>(OptTtype), 0} +
                terminalType + std::string{static_cast<char>(IAC), static_cast<char>(SE)});
    }
}

// ---- programs ------------------------------------------------------------

Program::Program(Program&& other) noexcept
    : pid(other.pid), started(other.started), usage(other.usage) {
    // Only one Program may hold a pid, or both destructors would try to kill and reap the same
    // child.
    other.pid = -1;
}

Program& Program::operator=(Program&& other) noexcept {
    if (this != &other) {
        // A run still held here is killed and reaped before its pid is overwritten; the check
        // above keeps self-assignment from killing its own run.
        Finish(0);
        pid = other.pid;
        started = other.started;
        usage = other.usage;
        other.pid = -1;
    }
    return *this;
}

Program::~Program() {
    Finish(0);
}

// Looks at least once before killing, so Finish(0) still gives the status of a program that has
// already ended. Exit 3 returns 3; death by signal 11 returns 139. The pid is cleared either way,
// so a second call returns nothing.
std::optional<int> Program::Finish(double seconds) {
    if (pid <= 0) return std::nullopt;
    const auto start = Clock::now();
    for (;;) {
        int status = 0;
        pid_t done = wait4(pid, &status, WNOHANG, &usage);
        if (done == pid) {
            pid = -1;
            if (WIFEXITED(status)) return WEXITSTATUS(status);
            return 128 + WTERMSIG(status);
        }
        if (SecondsSince(start) >= seconds) {
            kill(pid, SIGKILL);
            // SIGKILL cannot be caught, so this wait without a time limit ends; it reaps the child
            // and fills in its usage.
            wait4(pid, &status, 0, &usage);
            pid = -1;
            return std::nullopt;
        }
        usleep(1000);
    }
}

void Program::Signal(int sig) const {
    // The check matters: kill with pid -1 would signal every process this user may reach.
    if (pid > 0) kill(pid, sig);
}

namespace {

// `argv` points into this object's own `args`, so it must outlive the exec and not be copied: a
// copy's pointers would still lead to the original's strings.
struct Exec {
    std::vector<std::string> args;
    std::vector<char*> argv;
    explicit Exec(const std::vector<std::string>& a) : args(a) {
        for (std::string& s : args)
            argv.push_back(s.data());
        argv.push_back(nullptr);
    }
};

// In the child only: the settings of a start by the host, then exec.
[[noreturn]] void BecomeProgram(const std::string& dir, Exec& exec) {
    // _exit skips the exit handlers and stdio buffers inherited from the test, which would
    // otherwise run or flush twice. 120 means the directory failed, 121 the exec.
    if (chdir(dir.c_str()) != 0) _exit(120);
    // Plain bytes on any console, and the settings file beside the program.
    setenv("LANG", "C", 1);
    // LC_ALL overrides any other locale variable inherited from the test's environment, which LANG
    // alone would not.
    setenv("LC_ALL", "C", 1);
    setenv("TERM", "ansi", 1);
    unsetenv("KESTRO_INI");
    rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
    // Ignored signals and the blocked mask survive exec, so both are reset here.
    signal(SIGPIPE, SIG_DFL);
    sigset_t all;
    sigemptyset(&all);
    sigprocmask(SIG_SETMASK, &all, nullptr);
    execv(exec.argv[0], exec.argv.data());
    _exit(121);
}

// In the child only: places `from` at `to` for each pair, whatever overlaps.
void PlaceDescriptors(const std::vector<std::pair<int, int>>& places) {
    // Every source is copied first, so placing one cannot overwrite another still needed: with 5
    // to 0 and 0 to 5, a direct dup2 would lose the old 0. The dup2 copies also lack close-on-exec
    // and so survive the exec.
    std::vector<int> parked;
    for (auto [from, to] : places)
        parked.push_back(from < 0 ? open("/dev/null", O_RDWR) : fcntl(from, F_DUPFD, 100));
    int highest = 2;
    for (size_t i = 0; i < places.size(); ++i) {
        dup2(parked[i], places[i].second);
        if (places[i].second > highest) highest = places[i].second;
    }
    // With a socket placed at 5, this closes 3 and 4, and close_range takes 6 upwards, parked
    // copies included. A stray copy of a pipe or socket could keep its reader from ever seeing the
    // end.
    for (int fd = 3; fd <= highest; ++fd) {
        bool kept = false;
        for (auto place : places)
            kept = kept || place.second == fd;
        if (!kept) close(fd);
    }
    close_range(static_cast<unsigned>(highest) + 1, ~0U, 0);
}

} // namespace

pid_t SpawnDetached(const std::string& dir, const std::vector<std::string>& argv,
                    const ChildStreams& streams) {
    Exec exec(argv);
    std::vector<std::pair<int, int>> places = {{streams.in, 0}, {streams.out, 1}, {streams.err, 2}};
    places.insert(places.end(), streams.inherited.begin(), streams.inherited.end());
    pid_t child = fork();
    if (child != 0) return child;
    setsid();
    PlaceDescriptors(places);
    BecomeProgram(dir, exec);
}

RunOutput RunToEnd(const std::string& dir, const std::vector<std::string>& argv, double seconds) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return {};
    ChildStreams streams;
    streams.out = streams.err = ends[1];
    Program program(SpawnDetached(dir, argv, streams));
    // While this process held the write end, the reader would never see end of file.
    close(ends[1]);
    LineEnd reader(ends[0], -1);
    // Output is read before the exit is awaited, because a program that fills the pipe blocks
    // until someone empties it.
    while (!reader.closed && SecondsSince(program.started) < seconds)
        reader.Receive(1);
    return {program.Finish(10), reader.seen};
}

RootLog::RootLog() : hadOne(fs::exists("/DEBUG.MUL")) {}

bool RootLog::Written() const {
    // A log that was there beforehand is neither counted nor removed.
    if (hadOne || !fs::exists("/DEBUG.MUL")) return false;
    std::error_code ignored;
    fs::remove("/DEBUG.MUL", ignored);
    return true;
}

PtyChild SpawnOnPty(const std::string& dir, const std::vector<std::string>& argv, bool keepSlave,
                    const std::vector<std::pair<int, int>>& inherited) {
    Exec exec(argv);
    PtyChild result;
    int slave = -1;
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    if (openpty(&result.master, &slave, nullptr, nullptr, &size) != 0) return result;
    fcntl(result.master, F_SETFD, FD_CLOEXEC);
    // Read before the fork, so the program cannot have changed the settings yet.
    tcgetattr(slave, &result.before);
    result.pid = fork();
    if (result.pid == 0) {
        if (login_tty(slave) != 0) _exit(119);
        // login_tty has already put the slave on 0, 1 and 2; mapping them to themselves keeps them
        // open through PlaceDescriptors.
        std::vector<std::pair<int, int>> places = {{0, 0}, {1, 1}, {2, 2}};
        places.insert(places.end(), inherited.begin(), inherited.end());
        PlaceDescriptors(places);
        BecomeProgram(dir, exec);
    }
    if (keepSlave) {
        fcntl(slave, F_SETFD, FD_CLOEXEC);
        result.slave = slave;
    } else {
        // If it stayed open here, the master would not report the line closed when the program
        // exits.
        close(slave);
    }
    return result;
}

std::string SttyG(const termios& mode) {
    char text[64];
    std::snprintf(text, sizeof text, "%x:%x:%x:%x", mode.c_iflag, mode.c_oflag, mode.c_cflag,
                  mode.c_lflag);
    std::string out = text;
    for (cc_t c : mode.c_cc) {
        std::snprintf(text, sizeof text, ":%x", c);
        out += text;
    }
    std::snprintf(text, sizeof text, " speed %u/%u", static_cast<unsigned>(cfgetispeed(&mode)),
                  static_cast<unsigned>(cfgetospeed(&mode)));
    return out + text;
}

std::string SttyG(int fd) {
    termios mode{};
    if (tcgetattr(fd, &mode) != 0) return "";
    return SttyG(mode);
}

Listener::Listener() {
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port was left 0, so the kernel picks a free one at bind and getsockname reads it back.
    // On any failure `port` stays 0.
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(fd, 4) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return;
    }
    port = ntohs(address.sin_port);
}

Listener::~Listener() {
    if (fd >= 0) close(fd);
}

int Listener::Accept(double seconds) const {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(seconds * 1000)) <= 0) return -1;
    return accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
}

int ConnectTo(int port) {
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (s < 0 || connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (s >= 0) close(s);
        return -1;
    }
    // Lets small writes such as single keys go at once instead of being held back to be merged.
    int one = 1;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return s;
}

// ---- the host ------------------------------------------------------------

RealHost::RealHost(const std::vector<std::string>& settings, const DropFields& caller) {
    fs::copy_file(KESTRO_EXE, host.Path("KESTRO.EXE"));
    Settings(settings);
    host.Write("INFO.1", DropFile(caller));
    host.Write("Player.Dat", PlayerBytes("`2Tester", 5, 0) + PlayerBytes("Barak", 3, 0));
}

// Replaces the whole file, so a later call must name every setting the next run needs.
void RealHost::Settings(const std::vector<std::string>& settings) const {
    std::string ini = "BbsName = " + RealBbsName + "\r\n";
    for (const std::string& line : settings)
        ini += line + "\r\n";
    host.Write("KESTRO.INI", ini);
}

void RealHost::PlayedToday() const {
    host.Write("KESTRO.DTE", DayBytes(TodayOnThisMachine()));
}

// Gives "" both for a missing file and for an empty one.
std::string RealHost::ReadAnyCase(const std::string& name) const {
    auto lower = [](std::string text) {
        for (char& c : text)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    };
    for (const auto& entry : fs::directory_iterator(host.dir))
        if (lower(entry.path().filename().string()) == lower(name))
            return host.Read(entry.path().filename().string());
    return "";
}

// rfind at position 0 tests the beginning only, so the prize must be the first thing in the mail
// file.
bool RealHost::PrizeMailed() const {
    const std::string mail = ReadAnyCase("MAIL0.DAT");
    for (const char* prize :
         {"You spun a little gold...\r\n`G", "Very skillful spinning...\r\n`S",
          "The experience of a lifetime...\r\n`E", "You won hitpoints...\r\n`;"})
        if (mail.rfind(prize, 0) == 0) return true;
    return false;
}

bool RealHost::PlayedTodayRecorded() const {
    // Only the first four bytes count, whatever follows them; a missing file reads as "" and does
    // not match.
    return ReadAnyCase("KESTRO.DTE").substr(0, 4) == DayBytes(TodayOnThisMachine());
}

std::string PortSettingFor(SocketAs as) {
    // The descriptor form gives "Port1 = fd:5", the number at which SpawnOnSocket places the
    // socket, so both must be called with the same `as`.
    return as == SocketAs::Stdio ? "Port1 = stdio"
                                 : "Port1 = fd:" + std::to_string(SocketDescriptor);
}

// The caller's own copy of the socket stays open and remains the caller's to close; until then the
// other end sees no end of file when the program exits.
pid_t SpawnOnSocket(const RealHost& real, int socket, SocketAs as) {
    ChildStreams streams;
    if (as == SocketAs::Stdio) {
        streams.in = streams.out = socket;
    } else {
        streams.inherited = {{socket, SocketDescriptor}};
    }
    return SpawnDetached(real.Dir(), real.VisitArgs(), streams);
}

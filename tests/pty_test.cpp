// The built program for real: a pty pair stands in for the caller's serial
// line, keys are typed into its far end, at real speed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "door/door_state.h"
#include "driver/daily_record.h"
#include "tests/fixture.h"
#include "tests/screen.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string Farewell = "Escorting you back to Other Places on ";
const std::string Invitation = "Sounds of cheering erupt from the forest...";
const std::string BbsName = "Pty Test BBS";

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Pty {
    int master = -1;
    std::string slave;
    Pty() {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
        // A program started from here must not hold the far end open itself,
        // or closing it would never hang up the line.
        fcntl(master, F_SETFD, FD_CLOEXEC);
        slave = ptsname(master);
    }
    ~Pty() { Hangup(); }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;
    void Hangup() {
        if (master >= 0) close(master);
        master = -1;
    }
    void Type(const std::string& keys) const {
        ASSERT_EQ(write(master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }
    // Collects what the far end receives until one of `wanted` has come, the
    // line has closed or the deadline has passed. Returns what was found.
    std::string ReadUntil(std::string& seen, const std::vector<std::string>& wanted,
                          double seconds) const {
        const auto start = Clock::now();
        for (;;) {
            for (const std::string& text : wanted)
                if (seen.find(text) != std::string::npos) return text;
            const double left = seconds - SecondsSince(start);
            if (left <= 0) return "";
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left * 1000) + 1) <= 0) continue;
            char buffer[4096];
            ssize_t n = read(master, buffer, sizeof buffer);
            if (n <= 0) return ""; // the program's end of the line is closed
            seen.append(buffer, static_cast<size_t>(n));
        }
    }
};

// Waits for the child's end; one that overruns is killed and reported as nothing.
std::optional<int> WaitExit(pid_t child, double seconds) {
    const auto start = Clock::now();
    for (;;) {
        int status = 0;
        pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) {
            if (WIFEXITED(status)) return WEXITSTATUS(status);
            return 128 + WTERMSIG(status);
        }
        if (SecondsSince(start) > seconds) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return std::nullopt;
        }
        usleep(5000);
    }
}

int32_t TodayOnThisMachine() {
    time_t now = time(nullptr);
    tm local;
    localtime_r(&now, &local);
    return DayNumber(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

// A host directory holding the real program, a remote caller on node 1 whose
// port 1 is the pty's slave side.
struct RealHost {
    HostDir host;
    Pty line;
    pid_t child = -1;

    RealHost() {
        fs::copy_file(KESTRO_EXE, host.Path("KESTRO.EXE"));
        host.Write("KESTRO.INI", "BbsName = " + BbsName + "\r\nPort1 = " + line.slave + "\r\n");
        host.Write("INFO.1", DropFile(DropFields{.port = "1", .speed = "38400"}));
        host.Write("Player.Dat", PlayerBytes("`2Tester", 5, 0) + PlayerBytes("Barak", 3, 0));
    }
    ~RealHost() {
        if (child > 0) WaitExit(child, 0);
    }
    RealHost(const RealHost&) = delete;
    RealHost& operator=(const RealHost&) = delete;

    void PlayedToday() { host.Write("KESTRO.DTE", DayBytes(TodayOnThisMachine())); }

    // Starts the program as the host would, without a terminal of its own.
    void Start() {
        const std::string program = host.Path("KESTRO.EXE");
        const std::string dir = host.dir.string();
        child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            setsid();
            int none = open("/dev/null", O_RDWR);
            dup2(none, 0);
            dup2(none, 1);
            dup2(none, 2);
            if (chdir(dir.c_str()) != 0) _exit(120);
            unsetenv("KESTRO_INI");
            execl(program.c_str(), "KESTRO.EXE", "1", static_cast<char*>(nullptr));
            _exit(121);
        }
    }
    std::optional<int> Finish(double seconds) {
        std::optional<int> status = WaitExit(child, seconds);
        child = -1;
        return status;
    }
};

TEST(PtyVisit, FreshCallReachesTheFarEnd) {
    RealHost real;
    ASSERT_FALSE(real.line.slave.empty());
    real.Start();
    std::string seen;
    // The game's invitation, or, while the game returns at once, the farewell.
    const std::string found = real.line.ReadUntil(seen, {Invitation, Farewell}, 10);
    EXPECT_FALSE(found.empty()) << seen;
    EXPECT_NE(seen.find("\x1b[2J"), std::string::npos);
    EXPECT_NE(seen.find("KESTRO"), std::string::npos);
    real.line.Hangup();
    EXPECT_EQ(real.Finish(5), EndHangUp);
}

TEST(PtyVisit, KeyFromTheFarEndIsAnswered) {
    RealHost real;
    real.PlayedToday();
    real.Start();
    std::string seen;
    ASSERT_EQ(real.line.ReadUntil(seen, {"Press a key, "}, 10), "Press a key, ") << seen;
    // The program waits for the key, not for time to pass.
    EXPECT_EQ(real.line.ReadUntil(seen, {Farewell}, 0.5), "");
    real.line.Type("x");
    EXPECT_EQ(real.line.ReadUntil(seen, {Farewell + BbsName}, 5), Farewell + BbsName) << seen;
    EXPECT_EQ(real.Finish(10), 0);
    EXPECT_EQ(real.host.Read("KESTRO.DTE"), DayBytes(TodayOnThisMachine()));
    EXPECT_FALSE(real.host.Exists("DEBUG.MUL")) << real.host.Read("DEBUG.MUL");
}

TEST(PtyVisit, HangUpEndsTheRunWithinASecondOrTwo) {
    RealHost real;
    real.PlayedToday();
    real.Start();
    std::string seen;
    ASSERT_EQ(real.line.ReadUntil(seen, {"Press a key, "}, 10), "Press a key, ") << seen;
    EXPECT_EQ(real.line.ReadUntil(seen, {"Tester"}, 2), "Tester");
    const auto hungUp = Clock::now();
    real.line.Hangup();
    EXPECT_EQ(real.Finish(5), EndHangUp);
    EXPECT_LT(SecondsSince(hungUp), 2.0);
    EXPECT_FALSE(real.host.Exists("DEBUG.MUL")) << real.host.Read("DEBUG.MUL");
}

TEST(PtyHelp, NoArgumentsShowsTheHelpOnTheSysopsTerminal) {
    HostDir host;
    fs::copy_file(KESTRO_EXE, host.Path("KESTRO.EXE"));
    Pty terminal;
    ASSERT_FALSE(terminal.slave.empty());
    const std::string program = host.Path("KESTRO.EXE");
    const std::string dir = host.dir.string();
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The pty becomes the controlling terminal, as a sysop's shell would be.
        setsid();
        int tty = open(terminal.slave.c_str(), O_RDWR);
        if (tty < 0) _exit(120);
        dup2(tty, 0);
        dup2(tty, 1);
        dup2(tty, 2);
        if (chdir(dir.c_str()) != 0) _exit(121);
        // Plain bytes on the console, so the screen reads them as sent.
        setenv("LANG", "C", 1);
        setenv("LC_ALL", "C", 1);
        unsetenv("KESTRO_INI");
        execl(program.c_str(), "KESTRO.EXE", static_cast<char*>(nullptr));
        _exit(122);
    }
    std::string seen;
    terminal.ReadUntil(seen, {"KESTRO UNINSTALL <ENTER>"}, 10);
    EXPECT_EQ(WaitExit(child, 5), 0);
    terminal.ReadUntil(seen, {"\x1b[?25h"}, 1); // the terminal given back

    TermScreen screen;
    Feed(screen, seen);
    ExpectHelpScreen(screen);
    EXPECT_FALSE(host.Exists("DEBUG.MUL"));
}

} // namespace

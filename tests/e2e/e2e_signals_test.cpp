// The sysop's own runs on a terminal: a hang-up or a quit ends them at once
// (status 2) and gives the terminal back as it was, cursor shown again.
#include <gtest/gtest.h>

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <ostream>
#include <string>

#include "tests/harness/real_program.h"

namespace {

struct SignalCase {
    const char* name;
    const char* mode;   // the command line
    const char* prompt; // the run waits here for the sysop
    int sig;            // sent with kill, or 0
    const char* typed;  // or typed on the terminal
    const char* port = "Port1 = /dev/ttyS0";
};

void PrintTo(const SignalCase& c, std::ostream* os) {
    *os << c.name;
}

class SysopTerminal : public testing::TestWithParam<SignalCase> {};

TEST_P(SysopTerminal, SignalEndsTheRunAndGivesTheTerminalBack) {
    const SignalCase& c = GetParam();
    // No 3RDPARTY.DAT, so INSTALL asks whether to create one.
    RealHost real({c.port});
    real.host.Write("INFO.0", DropFile(DropFields{}));
    PtyChild child = SpawnOnPty(real.Dir(), {real.Program(), c.mode}, true);
    ASSERT_GE(child.pid, 0);
    Program program(child.pid);
    LineEnd terminal(child.master, child.master);
    ASSERT_NE(terminal.ReadUntil({c.prompt}, 10), "") << testing::PrintToString(terminal.seen);
    terminal.Drain(0.1, 1);
    const size_t asked = terminal.seen.size();

    if (c.sig != 0) {
        program.Signal(c.sig);
    } else {
        terminal.Type(c.typed);
    }
    EXPECT_EQ(program.Finish(5), 2);
    terminal.Drain(0.1, 1);
    const std::string after = terminal.seen.substr(asked);
    EXPECT_NE(after.find("\x1b[?25h"), std::string::npos) << testing::PrintToString(after);
    EXPECT_NE(after.find("\x1b[0m"), std::string::npos) << testing::PrintToString(after);
    EXPECT_TRUE(after.ends_with("\x1b[?25h") || after.ends_with("\x1b[0m"))
        << "nothing drawn after the terminal was given back: " << testing::PrintToString(after);
    EXPECT_EQ(SttyG(child.slave), SttyG(child.before));
    close(child.slave);
}

const SignalCase SignalCases[] = {
    {"HangUpAtTheInstallQuestion", "INSTALL", "(Y/N)?", SIGHUP, ""},
    {"HangUpDuringALocalVisit", "LOCAL", "How's about it, ", SIGHUP, ""},
    {"QuitKeyDuringALocalVisit", "LOCAL", "How's about it, ", 0, "\x1c"},
    {"QuitSignalDuringALocalVisit", "LOCAL", "How's about it, ", SIGQUIT, ""},
    {"InterruptKeyDuringALocalVisit", "LOCAL", "How's about it, ", 0, "\x03"},
    {"TerminateDuringALocalVisit", "LOCAL", "How's about it, ", SIGTERM, ""},
    // A local visit opens no line, so a stdio port must not take the console.
    {"HangUpDuringALocalVisitOfAStdioBbs", "LOCAL", "How's about it, ", SIGHUP, "",
     "Port1 = stdio"},
};

INSTANTIATE_TEST_SUITE_P(Runs, SysopTerminal, testing::ValuesIn(SignalCases),
                         [](const testing::TestParamInfo<SignalCase>& row) {
                             return std::string(row.param.name);
                         });

} // namespace

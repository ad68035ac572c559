// The built program for real: a pty pair stands in for the caller's serial
// line, keys are typed into its far end, at real speed.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/harness/fixture.h"
#include "tests/harness/real_program.h"
#include "tests/harness/screen.h"

namespace {

const std::string BbsName = RealBbsName;

// The pty's slave side as the device of port 1; the program runs without a
// terminal of its own, as the host starts it.
struct PtyHost {
    Pty line;
    RealHost real{{"Port1 = " + line.slave}};
    Program program;

    void PlayedToday() { real.PlayedToday(); }
    void Start() { program = Program(SpawnDetached(real.Dir(), real.VisitArgs(), {})); }
    std::optional<int> Finish(double seconds) { return program.Finish(seconds); }
};

TEST(PtyVisit, FreshCallReachesTheFarEnd) {
    PtyHost real;
    ASSERT_FALSE(real.line.slave.empty());
    real.Start();
    // The game's invitation, or, while the game returns at once, the farewell.
    const std::string found = real.line.ReadUntil({Invitation, Farewell}, 10);
    EXPECT_FALSE(found.empty()) << real.line.seen;
    EXPECT_NE(real.line.seen.find("\x1b[2J"), std::string::npos);
    EXPECT_NE(real.line.seen.find("KESTRO"), std::string::npos);
    real.line.Hangup();
    EXPECT_EQ(real.Finish(5), 2) << "a lost carrier";
}

TEST(PtyVisit, KeyFromTheFarEndIsAnswered) {
    PtyHost real;
    real.PlayedToday();
    real.Start();
    ASSERT_EQ(real.line.ReadUntil({"Press a key, "}, 10), "Press a key, ") << real.line.seen;
    // The program waits for the key, not for time to pass.
    EXPECT_EQ(real.line.ReadUntil({Farewell}, 0.5), "");
    real.line.Type("x");
    EXPECT_EQ(real.line.ReadUntil({Farewell + BbsName}, 5), Farewell + BbsName) << real.line.seen;
    EXPECT_EQ(real.Finish(10), 0);
    EXPECT_EQ(real.real.host.Read("KESTRO.DTE"), DayBytes(TodayOnThisMachine()));
    EXPECT_FALSE(real.real.host.Exists("DEBUG.MUL")) << real.real.host.Read("DEBUG.MUL");
}

TEST(PtyVisit, HangUpEndsTheRunWithinASecondOrTwo) {
    PtyHost real;
    real.PlayedToday();
    real.Start();
    ASSERT_EQ(real.line.ReadUntil({"Press a key, "}, 10), "Press a key, ") << real.line.seen;
    EXPECT_EQ(real.line.ReadUntil({"Tester"}, 2), "Tester");
    const auto hungUp = Clock::now();
    real.line.Hangup();
    EXPECT_EQ(real.Finish(5), 2) << "a lost carrier";
    EXPECT_LT(SecondsSince(hungUp), 2.0);
    EXPECT_FALSE(real.real.host.Exists("DEBUG.MUL")) << real.real.host.Read("DEBUG.MUL");
}

TEST(PtyHelp, NoArgumentsShowsTheHelpOnTheSysopsTerminal) {
    RealHost real;
    // The pty becomes the controlling terminal, as a sysop's shell would be.
    PtyRun run(real.Dir(), {real.Program()});
    ASSERT_TRUE(run.Started());
    LineEnd& terminal = run.line;
    terminal.ReadUntil({"KESTRO UNINSTALL <ENTER>"}, 10);
    EXPECT_EQ(run.program.Finish(5), 0);
    terminal.ReadUntil({"\x1b[?25h"}, 1); // the terminal given back

    TermScreen screen;
    Feed(screen, terminal.seen);
    ExpectHelpScreen(screen);
    EXPECT_FALSE(real.host.Exists("DEBUG.MUL"));
}

} // namespace

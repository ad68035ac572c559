/*
 * Checks how a door run starts and ends: opening the port, closing it once, and stopping with a
 * status and a line in DEBUG.MUL when the port or a write fails. The tests set the shared Door
 * state and the fake platform, then run an action through EndStatus, which gives the status the
 * run ended with, or nothing if the action simply returned. Loops over several cases reset that
 * state first, since an open port or an old count would carry over. The last test covers the file
 * helpers for empty and missing files.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

#include "door/input.h"
#include "door/output.h"
#include "door/watch.h"
#include "driver/run_state.h"
#include "platform/files.h"
#include "tests/harness/door_fixture.h"
#include "tests/harness/screen.h"

namespace {

struct DoorLifecycle : DoorTest {
    std::string Log() const { return dir.Read("DEBUG.MUL"); }
};

TEST_F(DoorLifecycle, EverySpeedTheLineTakesOpensThePort) {
    for (int32_t speed : {300, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200}) {
        SCOPED_TRACE(speed);
        // The pass before left the port open and counted, so both the door state and the platform
        // start anew.
        Door = DoorState{};
        os = FakePlatform{};
        Door.ComPort = 2;
        Door.BaudRate = speed;
        EXPECT_EQ(EndStatus([] { DoorStart(); }), std::nullopt);
        EXPECT_EQ(os.portOpenCount, 1);
        EXPECT_EQ(os.openedSpeed, speed);
        EXPECT_EQ(os.openedPort, 2);
        EXPECT_EQ(os.carrierAbortMode, 1);
        EXPECT_EQ(Door.PortState, PortStatus::Open);
        EXPECT_FALSE(Door.LocalMode);
    }
    EXPECT_FALSE(dir.Exists("DEBUG.MUL"));
}

TEST_F(DoorLifecycle, SpeedZeroIsALocalCall) {
    // Speed 0 alone makes the call local: no port is opened, and DoorEnd then has none to close.
    Door.BaudRate = 0;
    EXPECT_EQ(EndStatus([] { DoorStart(); }), std::nullopt);
    EXPECT_TRUE(Door.LocalMode);
    EXPECT_EQ(Door.PortState, PortStatus::Closed);
    EXPECT_EQ(os.portOpenCount, 0);
    EXPECT_EQ(EndStatus([] { DoorEnd(); }), 0);
    EXPECT_EQ(os.portCloseCount, 0);
    EXPECT_FALSE(dir.Exists("DEBUG.MUL"));
}

TEST_F(DoorLifecycle, EndClosesAnOpenPortOnce) {
    RemoteCall(true);
    EXPECT_EQ(EndStatus([] { DoorEnd(3); }), 3);
    EXPECT_EQ(os.portCloseCount, 1);
    EXPECT_EQ(Door.PortState, PortStatus::Closed);
    // The first end left the port state Closed, and that keeps a second end from closing it again.
    EXPECT_EQ(EndStatus([] { DoorEnd(); }), 0);
    EXPECT_EQ(os.portCloseCount, 1);
}

TEST_F(DoorLifecycle, SpeedNotTakenIsLoggedAndEndsTheRun) {
    // 14400 is not among the speeds taken. It is refused before the port is touched, so the open
    // count stays 0 and the message appears on the local screen alone.
    Door.BaudRate = 14400;
    Door.ComPort = 1;
    std::optional<int> status = EndStatus([] { DoorStart(); });
    ASSERT_TRUE(status.has_value());
    EXPECT_NE(*status, 0);
    EXPECT_EQ(os.portOpenCount, 0);
    EXPECT_EQ(os.line, "");
    EXPECT_EQ(Log(), "Invalid Baudrate Error!   Date >12-22-2026 12:00:00\r\n");
    TermScreen screen;
    Feed(screen, os.local);
    EXPECT_EQ(RowText(screen, 1), "");
    EXPECT_EQ(RowText(screen, 2), "Error Initializing Port!");
    EXPECT_EQ(CursorAt(screen), std::make_pair(3, 1));
}

TEST_F(DoorLifecycle, LineThatCannotBeHadIsLoggedLikeAWrongSpeed) {
    Door.BaudRate = 38400;
    Door.ComPort = 1;
    // The platform's own reason goes into the log word for word, in place of the text for a wrong
    // speed.
    os.portOpenFailure = "Port1 = /dev/null: neither a terminal nor a socket";
    EXPECT_EQ(EndStatus([] { DoorStart(); }), EndFailure);
    EXPECT_EQ(Door.PortState, PortStatus::Closed);
    EXPECT_EQ(Log(), os.portOpenFailure + "   Date >12-22-2026 12:00:00\r\n");
    TermScreen screen;
    Feed(screen, os.local);
    EXPECT_EQ(RowText(screen, 2), "Error Initializing Port!");
}

TEST_F(DoorLifecycle, TwoFatalErrorsInTwoRunsLogTwoLinesOldestFirst) {
    const struct {
        int32_t speed;
        double now;
    } runs[] = {{14400, 43200}, {600, 86400 + 3 * 3600 + 65}};
    // The clock counts seconds from midnight of 22 December. 86400 + 10800 + 65 is therefore
    // 03:01:05 on the 23rd, which shows that the date rolls over with it.
    for (const auto& run : runs) {
        // Makes the second pass begin like a new run, while the log stays on disk and has to be
        // appended to.
        ResetRunState();
        os.now = run.now;
        Door.BaudRate = run.speed;
        EXPECT_EQ(EndStatus([] { DoorStart(); }), 1);
    }
    EXPECT_EQ(Log(), "Invalid Baudrate Error!   Date >12-22-2026 12:00:00\r\n"
                     "Invalid Baudrate Error!   Date >12-23-2026 03:01:05\r\n");
}

TEST_F(DoorLifecycle, ErrorLogGoesWhereTheSysopLooks) {
    namespace fs = std::filesystem;
    HostDir game;
    const std::string line = "Invalid Baudrate Error!   Date >12-22-2026 12:00:00\r\n";
    // The machine running the tests may have a log in its root already; the check at the end is
    // then skipped and that file left alone.
    const bool rootHadALog = fs::exists("/DEBUG.MUL");
    struct Row {
        const char* where;
        std::function<void()> arrange;
        std::string inCurrent, inProgram;
    };
    // The log belongs in the current directory, except that the root and a directory that refuses
    // it send the line to the program's directory. In the last row a directory named DEBUG.MUL
    // blocks the file, which works whatever the user's rights are.
    const Row rows[] = {
        {"a current directory that takes it", [] {}, line, ""},
        {"the root, where xinetd, systemd and cron start programs", [] { fs::current_path("/"); },
         "", line},
        {"a current directory that cannot take it",
         [this] { fs::create_directory(dir.Path("DEBUG.MUL")); }, "", line},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.where);
        StartOver();
        // Both places start without a log, or the line of the row before would be counted again.
        fs::remove(dir.Path("DEBUG.MUL"));
        fs::remove(game.Path("DEBUG.MUL"));
        os.programPath = game.Path("KESTRO.EXE");
        fs::current_path(dir.dir);
        row.arrange();
        Door.BaudRate = 14400;
        EXPECT_EQ(EndStatus([] { DoorStart(); }), EndFailure);
        fs::current_path(dir.dir);
        // Where DEBUG.MUL is a directory there is no text to read, which counts as nothing logged.
        EXPECT_EQ(fs::is_directory(dir.Path("DEBUG.MUL")) ? "" : Log(), row.inCurrent);
        EXPECT_EQ(game.Read("DEBUG.MUL"), row.inProgram);
        fs::remove_all(dir.Path("DEBUG.MUL"));
    }
    if (!rootHadALog) {
        EXPECT_FALSE(fs::exists("/DEBUG.MUL")) << "logged in /";
        // Clears up after a failed check, so that the next run of the tests does not take the
        // stray file for one that was there before.
        fs::remove("/DEBUG.MUL");
    }
}

TEST_F(DoorLifecycle, ErrorLogThatNeitherPlaceTakesNamesBoth) {
    HostDir game;
    os.programPath = game.Path("KESTRO.EXE");
    std::filesystem::create_directory(dir.Path("DEBUG.MUL"));
    std::filesystem::create_directory(game.Path("DEBUG.MUL"));
    try {
        WriteErrorLog("Invalid Baudrate Error!  ");
        ADD_FAILURE() << "logged nowhere, and no failure";
    } catch (const Failure& failure) {
        // The message must name both paths, so that a sysop sees each place that needs mending.
        const std::string why = failure.what();
        EXPECT_NE(why.find(dir.Path("DEBUG.MUL")), std::string::npos) << why;
        EXPECT_NE(why.find(game.Path("DEBUG.MUL")), std::string::npos) << why;
    }
}

// The line refuses a byte only for good, so the first refusal ends the run.
TEST_F(DoorLifecycle, AByteTheLineRefusesIsLoggedAndEndsTheRun) {
    // The pass without a refusal shows that the same print goes through and logs nothing.
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused);
        StartOver();
        RemoteCall(true);
        os.failingWrites = refused ? 1 : 0;
        os.writeCalls = 0;
        std::optional<int> status = EndStatus([] { DoorPrint("A"); });
        // One call in both passes: a refused byte is not tried again, and the error text is not
        // sent down the failing line.
        EXPECT_EQ(os.writeCalls, 1);
        if (!refused) {
            EXPECT_EQ(status, std::nullopt);
            EXPECT_EQ(os.line, "A");
            EXPECT_EQ(Log(), "");
            continue;
        }
        ASSERT_TRUE(status.has_value());
        EXPECT_NE(*status, 0);
        EXPECT_EQ(os.line, "");
        EXPECT_EQ(os.portCloseCount, 1);
        EXPECT_EQ(Log(), "Error Writing Character to Com Port.   Date >12-22-2026 12:00:00\r\n");
        // The local screen shows the A although the line refused it, with the error text directly
        // behind it.
        EXPECT_NE(os.local.find("AError Writing Character to Com Port.  \r\n"), std::string::npos);
    }
}

TEST_F(DoorLifecycle, BytesThatCannotGoEndTheRunBeforeAnyWait) {
    const struct {
        const char* wait;
        std::function<void()> action;
    } rows[] = {
        {"question", [] { DoorInput(); }},
        {"pause", [] { PauseSeconds(2); }},
        {"ticks", [] { WaitTicks(3); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.wait);
        StartOver();
        RemoteCall(true);
        // A key is on its way, so the question would have been answered had the failed flush not
        // ended the run first.
        os.LineKeyAt(os.now + 1, "x");
        os.flushFails = true;
        const double start = os.now;
        EXPECT_EQ(EndStatus(row.action), EndFailure);
        EXPECT_EQ(os.now, start); // given up on before the wait, not after it
        EXPECT_EQ(Log(), "Error Writing Character to Com Port.   Date >12-22-2026 12:00:00\r\n");
        EXPECT_EQ(os.portCloseCount, 1);
    }
}

TEST_F(DoorLifecycle, FileExistsWantsAtLeastOneByteAndOnlyAnEmptyFileIsRemoved) {
    dir.Write("FULL.DAT", "K");
    dir.Write("EMPTY.DAT", "");
    EXPECT_TRUE(FileExists(dir.Path("FULL.DAT")));
    EXPECT_FALSE(FileExists(dir.Path("EMPTY.DAT")));
    EXPECT_TRUE(dir.Exists("EMPTY.DAT")) << "the test alone removes nothing";
    EXPECT_FALSE(FileExists(dir.Path("MISSING.DAT")));
    RemoveEmptyFile(dir.Path("FULL.DAT"));
    RemoveEmptyFile(dir.Path("EMPTY.DAT"));
    RemoveEmptyFile(dir.Path("MISSING.DAT"));
    EXPECT_TRUE(dir.Exists("FULL.DAT"));
    EXPECT_FALSE(dir.Exists("EMPTY.DAT"));
    EXPECT_FALSE(dir.Exists("MISSING.DAT"));
    // A missing file is an ordinary answer, but a missing directory is a failure, for the test and
    // for the removal alike.
    EXPECT_THROW(FileExists(dir.Path("NO-SUCH-DIR/FILE.DAT")), Failure);
    EXPECT_THROW(RemoveEmptyFile(dir.Path("NO-SUCH-DIR/FILE.DAT")), Failure);
    EXPECT_FALSE(dir.Exists("NO-SUCH-DIR"));
}

} // namespace

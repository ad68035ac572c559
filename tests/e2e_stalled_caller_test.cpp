// A caller on a stdio pipe who stops reading: the program's writes must never
// block it, so a signal still ends the run at once, and without one the run
// gives up on the line after half a minute.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <regex>
#include <string>

#include "tests/real_program.h"

namespace {

struct StalledCaller {
    RealHost real{{"Port1 = stdio"}};
    int keys[2] = {-1, -1};   // the test writes [1], the program reads [0]
    int screen[2] = {-1, -1}; // the program writes [1], nobody reads [0]
    int capacity = 0;
    Program program;

    StalledCaller() {
        if (pipe2(keys, O_CLOEXEC) != 0 || pipe2(screen, O_CLOEXEC) != 0) return;
        // A small pipe fills on the first screens of the game.
        capacity = fcntl(screen[1], F_SETPIPE_SZ, 4096);
        ChildStreams streams;
        streams.in = keys[0];
        streams.out = screen[1];
        program = Program(SpawnDetached(real.Dir(), real.VisitArgs(), streams));
        close(keys[0]);
        close(screen[1]);
        // Accept and pick a card ahead: the board's walk writes far more than the pipe holds.
        const char typed[] = "SL";
        if (write(keys[1], typed, 2) != 2) capacity = -1;
    }
    ~StalledCaller() {
        close(keys[1]);
        close(screen[0]);
    }
    // True once the pipe, nearly full, has taken nothing for a while: the
    // program's next write does not fit (a pipe takes a short write whole or
    // not at all) and is held. The game never pauses that long on its own
    // before its first question after the card.
    bool WaitUntilHeld(double seconds) const {
        const auto start = Clock::now();
        int last = -1;
        auto since = Clock::now();
        while (SecondsSince(start) < seconds) {
            int queued = 0;
            ioctl(screen[0], FIONREAD, &queued);
            if (queued != last) {
                last = queued;
                since = Clock::now();
            } else if (queued > capacity - 512 && SecondsSince(since) > 0.3) {
                return true;
            }
            usleep(1000);
        }
        return false;
    }
};

TEST(StalledCaller, SignalEndsTheRunAtOnceWhileAWriteIsHeld) {
    for (int sig : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        StalledCaller call;
        ASSERT_GT(call.capacity, 0);
        ASSERT_TRUE(call.WaitUntilHeld(20)) << "the output never filled the pipe";
        const auto signalled = Clock::now();
        call.program.Signal(sig);
        EXPECT_EQ(call.program.Finish(2), 2);
        EXPECT_LT(SecondsSince(signalled), 0.1);
    }
}

TEST(StalledCaller, HeldOutputGivesUpAfterHalfAMinute) {
    StalledCaller call;
    ASSERT_GT(call.capacity, 0);
    ASSERT_TRUE(call.WaitUntilHeld(20)) << "the output never filled the pipe";
    const auto held = Clock::now();
    EXPECT_EQ(call.program.Finish(45), 1);
    const double waited = SecondsSince(held);
    EXPECT_GT(waited, 26.5);
    EXPECT_LT(waited, 33.0);
    const std::regex logged("Error Writing Character to Com Port\\.   Date >"
                            "\\d\\d-\\d\\d-\\d{4} \\d\\d:\\d\\d:\\d\\d\r\n");
    EXPECT_TRUE(std::regex_match(call.real.ErrorLog(), logged)) << call.real.ErrorLog();
}

} // namespace

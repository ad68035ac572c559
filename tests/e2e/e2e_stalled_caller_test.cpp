// A caller on a stdio pipe who stops reading: the program's writes must never
// block it, so a signal still ends the run at once, and without one the run
// gives up on the line after half a minute.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <regex>
#include <string>

#include "tests/harness/real_program.h"

namespace {

// Where the caller stops reading: before the title screen is out (the program
// then sits at its first question with the screen unsent), or in the middle
// of the letter-turner's walk, with the first two answers typed ahead.
struct Stall {
    const char* where;
    bool beforeTheFirstQuestion;
};
const Stall Stalls[] = {{"before the first question", true}, {"during the walk", false}};

struct StalledCaller {
    // No encoding question: its half second without output would look like
    // the hold.
    RealHost real{{"Port1 = stdio", "LineEncoding = cp437"}};
    int keys[2] = {-1, -1};   // the test writes [1], the program reads [0]
    int screen[2] = {-1, -1}; // the program writes [1], nobody reads [0]
    int capacity = 0;
    Program program;

    explicit StalledCaller(const Stall& stall) {
        if (pipe2(keys, O_CLOEXEC) != 0 || pipe2(screen, O_CLOEXEC) != 0) return;
        // The game's screens up to its first letter choice take more than 4 KB.
        capacity = fcntl(screen[1], F_SETPIPE_SZ, 4096);
        const std::string filler(
            stall.beforeTheFirstQuestion ? static_cast<size_t>(std::max(capacity - 256, 0)) : 0,
            '.');
        if (write(screen[1], filler.data(), filler.size()) != static_cast<ssize_t>(filler.size()))
            capacity = -1;
        const std::string typed = stall.beforeTheFirstQuestion ? "" : "SL";
        if (write(keys[1], typed.data(), typed.size()) != static_cast<ssize_t>(typed.size()))
            capacity = -1;
        ChildStreams streams;
        streams.in = keys[0];
        streams.out = screen[1];
        program = Program(SpawnDetached(real.Dir(), real.VisitArgs(), streams));
        close(keys[0]);
        close(screen[1]);
    }
    ~StalledCaller() {
        close(keys[1]);
        close(screen[0]);
    }
    // True once the pipe has taken nothing for half a second: with the answers
    // typed ahead the game never pauses that long before its letter choice.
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
            } else if (queued > 0 && SecondsSince(since) > 0.5) {
                return true;
            }
            usleep(1000);
        }
        return false;
    }
};

TEST(StalledCaller, SignalEndsTheRunAtOnceWhileAWriteIsHeld) {
    for (const Stall& stall : Stalls) {
        for (int sig : {SIGTERM, SIGHUP}) {
            SCOPED_TRACE(std::string(stall.where) + ", " + strsignal(sig));
            StalledCaller call(stall);
            ASSERT_GT(call.capacity, 0);
            ASSERT_TRUE(call.WaitUntilHeld(20)) << "the output was never held";
            const auto signalled = Clock::now();
            call.program.Signal(sig);
            EXPECT_EQ(call.program.Finish(2), 2);
            // At once, not after the held write's half minute: a ceiling a
            // busy machine's scheduling delays stay under.
            EXPECT_LT(SecondsSince(signalled), 1.0);
        }
    }
}

// Once, held during the walk: the give-up is one deadline on every write,
// wherever the caller stopped reading (the signal test holds both places).
TEST(StalledCaller, GivesUpAfterHalfAMinuteWithTheWriteErrorLogged) {
    StalledCaller call(Stalls[1]);
    ASSERT_GT(call.capacity, 0);
    ASSERT_TRUE(call.WaitUntilHeld(20)) << "the output was never held";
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

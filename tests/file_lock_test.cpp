#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "door/door_state.h"
#include "driver/entry.h"
#include "platform/file_queue.h"
#include "platform/files.h"
#include "platform/linux/file_calls.h"
#include "services/file_lock.h"
#include "tests/fixture.h"
#include "tests/screen.h"

namespace {

struct LockRun : ModuleRun {
    std::string file;
    std::string marker;
    LockRun() {
        ResetRunState();
        file = host.Path("LogNow.TXT");
        marker = host.Path("LogNow.TXX");
    }
    std::string Row20() {
        TermScreen screen;
        Feed(screen, os.local);
        return RowText(screen, 20);
    }
    double Waited() const { return os.now - 43200; }
    // Another node's marker in place of the one standing: a new file, whatever
    // the file system does with the old one's number and time.
    void NewHolder() const {
        host.Write("LogNow.TXX.other", "K\r\n");
        std::filesystem::rename(host.Path("LogNow.TXX.other"), marker);
    }
};

const std::string Waiting = "\x1b[20;50HWaiting for file access... ";
const std::string TakeOver = "\x1b[20;50HDenied.... inform your sysop !"
                             "\x1b[20;50HLocking regardless...carry on "
                             "\x1b[20;50H" +
                             std::string(30, ' ');
const std::string Cleared = "\x1b[20;50H" + std::string(26, ' ');

size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

} // namespace

TEST(FileLock, MarkerNames) {
    const std::pair<const char*, const char*> cases[] = {
        {"/h/Player.Dat", "/h/Player.DaX"},     {"/h/LogNow.TXT", "/h/LogNow.TXX"},
        {"/h/DarkBar.TXT", "/h/DarkBar.TXX"},   {"/h/3rdparty.dat", "/h/3rdparty.daX"},
        {"/h/3RDPARTY.DAT", "/h/3rdparty.daX"}, {"/h/KESTRO.DTE", "/h/KESTRO.DTX"},
        {"/h/MAIL12.DAT", "/h/MAIL12.DAX"},     {"/h/mail7.dat", "/h/MAIL7.DAX"},
        {"/h/Other.Fil", "/h/Other.FiX"}};
    for (auto [file, marker] : cases)
        EXPECT_EQ(LockName(file), marker);
}

TEST(FileLock, FreeLockShowsNothingAndWritesTheMarker) {
    LockRun run;
    LockFile(run.file);
    EXPECT_EQ(run.host.Read("LogNow.TXX"), "K\r\n");
    EXPECT_TRUE(run.os.local.empty()) << "no text and no colour";
    EXPECT_EQ(run.os.now, 43200) << "no waiting";
    UnlockFile(run.file);
    EXPECT_FALSE(run.host.Exists("LogNow.TXX"));
    UnlockFile(run.file); // a marker already gone is no error
}

// Empty, a marker counts as none on the screen; it goes only once it has
// stayed empty through the whole wait, since a peer's marker stands empty for
// a moment while being made.
TEST(FileLock, EmptyMarkerCountsAsAbsentAndIsReplaced) {
    struct Case {
        const char* what;
        bool filledMeanwhile;
    };
    for (const Case c : {Case{"left empty", false}, Case{"being made", true}}) {
        SCOPED_TRACE(c.what);
        LockRun run;
        run.host.Write("LogNow.TXX", "");
        if (c.filledMeanwhile) {
            run.os.At(run.os.now + 0.05, [&] { run.host.Write("LogNow.TXX", "K\r\n"); });
            run.os.At(run.os.now + 0.5, [&] { std::filesystem::remove(run.marker); });
        }
        LockFile(run.file);
        EXPECT_EQ(run.host.Read("LogNow.TXX"), "K\r\n");
        if (c.filledMeanwhile) {
            EXPECT_GE(run.Waited(), 0.5) << "the peer's marker was waited for";
            EXPECT_EQ(Count(run.os.local, Waiting), 1U);
        } else {
            EXPECT_NEAR(run.Waited(), 3.0, 0.01) << "the whole wait, as for any marker";
            EXPECT_TRUE(run.os.local.empty()) << "no text for a marker that counts as none";
        }
    }
}

TEST(FileLock, MarkerReleasedByAnotherProcessDuringTheReTests) {
    LockRun run;
    run.host.Write("LogNow.TXX", "K\r\n");
    const double start = run.os.now;
    run.os.At(start + 0.65, [&] { std::filesystem::remove(run.marker); });
    LockFile(run.file);
    // Taken at the first re-test after the holder let go, not after the 30.
    EXPECT_GE(run.os.now - start, 0.65);
    EXPECT_LT(run.os.now - start, 0.65 + 0.2) << "went ahead as soon as the holder let go";
    EXPECT_EQ(run.host.Read("LogNow.TXX"), "K\r\n");
    const std::string wait = "\x1b[0;31;40m\x1b[20;50HWaiting for file access... ";
    const std::string blank = "\x1b[20;50H" + std::string(26, ' ');
    size_t shown = run.os.local.find(wait);
    ASSERT_NE(shown, std::string::npos);
    EXPECT_NE(run.os.local.find(blank, shown), std::string::npos);
    EXPECT_EQ(run.os.local.find("Denied"), std::string::npos);
    EXPECT_EQ(run.Row20(), "") << "the wait text is blanked";
}

TEST(FileLock, MarkerNeverReleasedIsTakenOverAfterAboutThreeSeconds) {
    LockRun run;
    run.host.Write("LogNow.TXX", "K\r\n");
    LockFile(run.file);
    EXPECT_NEAR(run.os.now - 43200, 3.0, 0.01) << "30 re-tests, three seconds in all";
    const std::string expected = "\x1b[20;50HWaiting for file access... "
                                 "\x1b[20;50HDenied.... inform your sysop !"
                                 "\x1b[20;50HLocking regardless...carry on "
                                 "\x1b[20;50H" +
                                 std::string(30, ' ');
    EXPECT_NE(run.os.local.find(expected), std::string::npos);
    EXPECT_EQ(run.Row20(), "");
    EXPECT_EQ(run.host.Read("LogNow.TXX"), "K\r\n");
}

// A peer may spell a marker in any case, and make it at any moment: each
// test looks for it afresh, whatever an earlier one found.
TEST(FileLock, APeersMarkerInAnotherCaseIsSeenWheneverItAppears) {
    LockRun run;
    LockFile(run.file);
    UnlockFile(run.file); // the spelling looked up, and found absent
    run.host.Write("lognow.txx", "K\r\n");
    run.os.At(run.os.now + 0.45, [&] { std::filesystem::remove(run.host.Path("lognow.txx")); });
    LockFile(run.file);
    EXPECT_GE(run.Waited(), 0.45);
    EXPECT_EQ(Count(run.os.local, Waiting), 1U);
    EXPECT_EQ(run.host.Read("LogNow.TXX"), "K\r\n") << "made under its own spelling";
    EXPECT_FALSE(run.host.Exists("lognow.txx"));
    UnlockFile(run.file);
    EXPECT_FALSE(run.host.Exists("LogNow.TXX"));
}

// Other nodes taking the file in turn for longer than the whole wait: each
// holder lets go in the end, so none of them is taken over.
TEST(FileLock, AMarkerChangingHandsIsWaitedForAndNeverTakenOver) {
    LockRun run;
    run.host.Write("LogNow.TXX", "K\r\n");
    for (int holder = 1; holder < 40; ++holder)
        run.os.At(run.os.now + 0.2 * holder, [&] { run.NewHolder(); });
    run.os.At(run.os.now + 8.0, [&] { std::filesystem::remove(run.marker); });
    LockFile(run.file);
    EXPECT_GE(run.Waited(), 8.0);
    EXPECT_LE(run.Waited(), 8.125 + 1e-9);
    EXPECT_EQ(Count(run.os.local, Waiting), 1U) << "one wait, however many holders";
    // Eight re-tests at most for each holder, from a millisecond after its
    // first sight to an eighth of a second apart.
    EXPECT_LE(run.os.sleeps, 40 * 8 + 8) << "more re-tests than the schedule has";
    EXPECT_EQ(run.os.local.find("Denied"), std::string::npos);
    EXPECT_EQ(run.Row20(), "");
}

// A short hold taken right after a long one (the host's next write) is
// re-tested on the short schedule from its own first sight, not at the
// pace the long one's wait had reached.
TEST(FileLock, AShortHoldAfterALongOneIsSeenLetGoAtItsOwnPace) {
    LockRun run;
    run.host.Write("LogNow.TXX", "K\r\n");
    run.os.At(run.os.now + 0.5, [&] { run.NewHolder(); });
    run.os.At(run.os.now + 0.51, [&] { std::filesystem::remove(run.marker); });
    LockFile(run.file);
    EXPECT_GE(run.Waited(), 0.51);
    EXPECT_LT(run.Waited(), 0.51 + 0.01) << "the second hold seen late";
    EXPECT_EQ(run.host.Read("LogNow.TXX"), "K\r\n");
}

// The node that takes a stale marker over is the only one: one that finds
// another's marker made between its removal of the stale one and its own
// create waits for that one, then goes on.
TEST(FileLock, ATakeOverLostToAnotherNodeWaitsForItAndGoesOn) {
    LockRun run;
    run.host.Write("LogNow.TXX", "K\r\n");
    static std::string Marker;
    static LockRun* Run;
    Marker = run.marker;
    Run = &run;
    SystemCalls().unlink = [](const char* path) {
        const int removed = RealSystemCalls().unlink(path);
        if (removed == 0 && Marker == path) {
            // Another node's create, the instant after.
            SystemCalls().unlink = RealSystemCalls().unlink;
            Run->NewHolder();
            Run->os.At(Run->os.now + 0.35, [] { std::filesystem::remove(Marker); });
        }
        return removed;
    };
    LockFile(run.file);
    SystemCalls() = RealSystemCalls();
    EXPECT_GE(run.Waited(), 3.35);
    EXPECT_LE(run.Waited(), 3.45 + 1e-9);
    const std::string& shown = run.os.local;
    const size_t gaveUp = shown.find(TakeOver);
    ASSERT_NE(gaveUp, std::string::npos) << "the whole wait ran out once";
    EXPECT_NE(shown.find(Waiting, gaveUp), std::string::npos) << "then a wait for the new holder";
    EXPECT_EQ(Count(shown, "Denied"), 1U);
    EXPECT_EQ(run.Row20(), "");
    EXPECT_EQ(run.host.Read("LogNow.TXX"), "K\r\n");
}

TEST(FileLock, WaitTextsGoToTheCallerOnceConnected) {
    LockRun run;
    Door.BaudRate = 38400;
    Door.AnsiMode = true;
    Door.PortState = PortStatus::Open;
    run.os.portOpen = true;
    run.host.Write("LogNow.TXX", "K\r\n");
    LockFile(run.file);
    EXPECT_NE(run.os.line.find("\x1b[20;50HWaiting for file access... "), std::string::npos);
    EXPECT_NE(run.os.line.find("\x1b[0;31;40m"), std::string::npos) << "red stays for the caller";
}

TEST(FileLock, MarkersStillHeldAreRemovedOnEveryWayOut) {
    LockRun run;
    LockFile(run.file);
    LockFile(run.host.Path("Player.Dat"));
    ReleaseHeldLocks();
    EXPECT_FALSE(run.host.Exists("LogNow.TXX"));
    EXPECT_FALSE(run.host.Exists("Player.DaX"));
}

// Each by a path of its own to the directory, as nodes of two machines reach a
// share: the nodes of one machine take turns before they race for the marker.
TEST(FileLock, TwoProcessesRacingAreNeverBothInside) {
    HostDir host;
    const std::string alias = host.dir.string() + ".alias";
    std::filesystem::create_directory_symlink(host.dir, alias);
    const std::string inside = host.Path("inside");
    const int rounds = 150;
    auto node = [&](int n) -> int {
        const std::string file = (n == 0 ? host.dir.string() : alias) + "/Shared.DAT";
        FakePlatform os;
        os.sleepForReal = true;
        SetPlatform(&os);
        int overlaps = 0;
        for (int i = 0; i < rounds; ++i) {
            LockFile(file);
            if (CreateExclusive(inside, "x") != Creation::Made) ++overlaps;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            RemoveFile(inside);
            UnlockFile(file);
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        return overlaps;
    };
    pid_t children[2];
    for (int n = 0; n < 2; ++n) {
        children[n] = fork();
        ASSERT_GE(children[n], 0);
        if (children[n] == 0) _exit(node(n) == 0 ? 0 : 1);
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "both nodes were inside at once";
    }
    std::filesystem::remove(alias);
}

// Another node of the module holds the file's queue: this one waits behind
// it without a look at the marker, then goes ahead as soon as that node lets
// go, whether by its unlock or by its end (killed, the kernel lets go).
TEST(FileLock, ANodeWaitsInTheFilesQueueBehindAnother) {
    for (const bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "holder killed" : "holder unlocks");
        LockRun run;
        run.host.Write("LogNow.TXT", "news\r\n");
        int told[2];
        ASSERT_EQ(pipe(told), 0);
        const pid_t other = fork();
        ASSERT_GE(other, 0);
        if (other == 0) {
            const char byte = WaitInQueue(run.file, 0) ? 'y' : 'n';
            if (write(told[1], &byte, 1) != 1) _exit(1);
            if (killed) pause();
            usleep(300000);
            LeaveQueue(run.file);
            _exit(0);
        }
        char byte = 0;
        ASSERT_EQ(read(told[0], &byte, 1), 1);
        ASSERT_EQ(byte, 'y');
        std::thread killer;
        if (killed)
            killer = std::thread([other] {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                kill(other, SIGKILL);
            });
        const auto began = std::chrono::steady_clock::now();
        LockFile(run.file);
        const double waited =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        if (killer.joinable()) killer.join();
        waitpid(other, nullptr, 0);
        EXPECT_GE(waited, 0.25) << "the marker made behind another node";
        EXPECT_LT(waited, 2.0);
        EXPECT_EQ(Count(run.os.local, Waiting), 1U);
        EXPECT_EQ(run.Row20(), "") << "the wait text is blanked";
        EXPECT_EQ(run.host.Read("LogNow.TXX"), "K\r\n");
        UnlockFile(run.file);
        close(told[0]);
        close(told[1]);
    }
}

TEST(FileLock, FailureWhileHoldingAMarkerLeavesNoMarkerBehind) {
    ModuleRun run;
    run.host.Write("Player.Dat", PlayerBytes("`2Tester", 5, 0));
    run.host.Write("INFO.1", DropFile(DropFields{.speed = "38400"}));
    std::filesystem::create_directory(run.host.Path("KESTRO.DTE")); // unreadable as records
    EXPECT_NE(run.Run(" 1"), 0);
    EXPECT_NE(run.host.Read("DEBUG.MUL").find("KESTRO.DTE"), std::string::npos);
    EXPECT_FALSE(run.host.Exists("KESTRO.DTX"));
    EXPECT_FALSE(run.host.Exists("KESTRO.dtX"));
    EXPECT_EQ(run.os.portCloseCount, 1) << "the line is closed on the way out";
}

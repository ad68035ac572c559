#include <gtest/gtest.h>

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
#include "driver/file_lock.h"
#include "platform/files.h"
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
        {"/h/Player.Dat", "/h/Player.DaX"},   {"/h/LogNow.TXT", "/h/LogNow.TXX"},
        {"/h/DarkBar.TXT", "/h/DarkBar.TXX"}, {"/h/3rdparty.dat", "/h/3rdparty.daX"},
        {"/h/KESTRO.DTE", "/h/KESTRO.DTX"},   {"/h/MAIL12.DAT", "/h/MAIL12.DAX"}};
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

TEST(FileLock, EmptyMarkerCountsAsAbsentAndIsReplaced) {
    LockRun run;
    run.host.Write("LogNow.TXX", "");
    LockFile(run.file);
    EXPECT_EQ(run.host.Read("LogNow.TXX"), "K\r\n");
    EXPECT_TRUE(run.os.local.empty());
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

// A marker older by the file system's clock than any node holds one was left
// by a node that is gone: it is taken over at the first look at its age, a
// quarter of a second in, not after the whole wait. A younger one is given the
// whole wait.
TEST(FileLock, AMarkerOlderThanAnyHoldIsTakenOverWithoutTheWholeWait) {
    struct Case {
        int ageSeconds;
        double waited;
    };
    for (const Case c : {Case{3600, 0.252}, Case{60, 0.252}, Case{3, 3.0}}) {
        SCOPED_TRACE(c.ageSeconds);
        LockRun run;
        run.host.Write("LogNow.TXX", "K\r\n");
        std::filesystem::last_write_time(run.marker, std::filesystem::file_time_type::clock::now() -
                                                         std::chrono::seconds(c.ageSeconds));
        LockFile(run.file);
        EXPECT_NEAR(run.Waited(), c.waited, 0.01);
        EXPECT_NE(run.os.local.find(TakeOver), std::string::npos);
        EXPECT_EQ(run.host.Read("LogNow.TXX"), "K\r\n");
        EXPECT_GT(std::filesystem::last_write_time(run.marker),
                  std::filesystem::file_time_type::clock::now() - std::chrono::seconds(2))
            << "the marker is this node's own";
        ReleaseHeldLocks();
        for (const auto& entry : std::filesystem::directory_iterator(run.host.dir))
            EXPECT_FALSE(entry.path().string().ends_with(".new")) << entry.path();
    }
}

// A marker is mostly held for milliseconds: waiting for one costs about its
// hold, not a fixed step.
TEST(FileLock, AShortHoldCostsAboutItsOwnLength) {
    for (double hold : {0.0015, 0.004, 0.012, 0.05, 0.1, 0.4, 1.5}) {
        SCOPED_TRACE(hold);
        LockRun run;
        run.host.Write("LogNow.TXX", "K\r\n");
        run.os.At(run.os.now + hold, [&] { std::filesystem::remove(run.marker); });
        LockFile(run.file);
        EXPECT_GE(run.Waited(), hold);
        // The pauses double from 1 ms up to an eighth of a second.
        EXPECT_LE(run.Waited(), hold + std::min(std::max(hold, 0.001), 0.125) + 1e-9);
        EXPECT_EQ(run.os.local.find("Denied"), std::string::npos);
        EXPECT_EQ(run.Row20(), "");
        EXPECT_EQ(run.host.Read("LogNow.TXX"), "K\r\n");
    }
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
    EXPECT_LE(run.Waited(), 8.2);
    EXPECT_EQ(Count(run.os.local, Waiting), 1U) << "one wait, however many holders";
    // A queue of nodes on a share: the pauses go on growing past each holder,
    // or every waiter's quick re-tests at each change would swamp the link.
    EXPECT_LE(run.os.sleeps, 8.0 / 0.125 + 8) << "re-tests";
    EXPECT_EQ(run.os.local.find("Denied"), std::string::npos);
    EXPECT_EQ(run.Row20(), "");
}

// The node that takes a stale marker over is the only one: a node that finds
// another at it waits for that one, then goes on.
TEST(FileLock, ATakeOverLostToAnotherNodeWaitsForItAndGoesOn) {
    LockRun run;
    run.host.Write("LogNow.TXX", "K\r\n");
    const double start = run.os.now;
    // Another node that waited as long is taking it over this instant ...
    run.os.At(start + 2.95, [&] { run.host.Write("LogNow.TXX.claim", ""); });
    // ... and has it, and is done.
    run.os.At(start + 3.2, [&] {
        std::filesystem::remove(run.host.Path("LogNow.TXX.claim"));
        run.NewHolder();
    });
    run.os.At(start + 3.5, [&] { std::filesystem::remove(run.marker); });
    LockFile(run.file);
    EXPECT_GE(run.Waited(), 3.5);
    EXPECT_LE(run.Waited(), 3.5 + 0.125 + 1e-9);
    const std::string& shown = run.os.local;
    const size_t gaveUp = shown.find(TakeOver);
    ASSERT_NE(gaveUp, std::string::npos) << "the whole wait ran out once";
    EXPECT_NE(shown.find(Waiting, gaveUp), std::string::npos) << "then a wait for the new holder";
    EXPECT_EQ(Count(shown, "Denied"), 1U);
    EXPECT_EQ(run.Row20(), "");
    EXPECT_EQ(run.host.Read("LogNow.TXX"), "K\r\n");
    EXPECT_FALSE(run.host.Exists("LogNow.TXX.claim"));
}

// A node that ended while taking a marker over left its claim: the claim is
// old by the file system's clock, and goes.
TEST(FileLock, AClaimLeftByANodeThatEndedInsideItIsCleared) {
    LockRun run;
    run.host.Write("LogNow.TXX", "K\r\n");
    run.host.Write("LogNow.TXX.claim", "");
    const auto past = std::filesystem::file_time_type::clock::now() - std::chrono::seconds(60);
    std::filesystem::last_write_time(run.host.Path("LogNow.TXX.claim"), past);
    LockFile(run.file);
    EXPECT_NEAR(run.Waited(), 3.0, 0.2);
    EXPECT_EQ(run.host.Read("LogNow.TXX"), "K\r\n");
    EXPECT_FALSE(run.host.Exists("LogNow.TXX.claim"));
    ReleaseHeldLocks();
    for (const auto& entry : std::filesystem::directory_iterator(run.host.dir))
        EXPECT_FALSE(entry.path().string().ends_with(".new")) << entry.path();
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

// Another node of this machine has its turn at the marker: this one waits
// for it without a look at the marker, so a share sees one node of a machine
// at a time. A turn not come in ten seconds is looked into each second: while
// the marker changes from look to look, the queue ahead is moving; a turn
// never given back, by a node stopped in the middle, holds it up eleven
// seconds (the two looks that find the marker the same).
TEST(FileLock, ANodeWaitsForItsMachinesTurnAtTheMarker) {
    struct Case {
        const char* what;
        double givenBackAt; // virtual seconds; < 0 never
        double movingUntil; // the marker made anew each half second until then
        double madeAt;
    };
    for (const Case c : {Case{"given back", 2.0, 0, 2.0}, Case{"never given back", -1, 0, 11.0},
                         Case{"a queue that moves", -1, 13.6, 15.0}}) {
        SCOPED_TRACE(c.what);
        LockRun run;
        int ask[2], told[2];
        ASSERT_EQ(pipe(ask), 0);
        ASSERT_EQ(pipe(told), 0);
        const pid_t other = fork();
        ASSERT_GE(other, 0);
        if (other == 0) {
            char byte = TakeMachineTurn(run.marker) ? 'y' : 'n';
            if (write(told[1], &byte, 1) != 1 || read(ask[0], &byte, 1) < 0) _exit(1);
            _exit(0);
        }
        char byte = 0;
        ASSERT_EQ(read(told[0], &byte, 1), 1);
        ASSERT_EQ(byte, 'y');
        bool givenBack = false;
        auto giveBack = [&] {
            if (givenBack) return;
            givenBack = true;
            if (write(ask[1], "x", 1) != 1) ADD_FAILURE() << "no pipe";
            waitpid(other, nullptr, 0);
        };
        bool madeEarly = false;
        run.os.At(run.os.now + 1.0, [&] {
            madeEarly = run.host.Exists("LogNow.TXX") && run.host.Read("LogNow.TXX") == "K\r\n";
        });
        if (c.givenBackAt >= 0) run.os.At(run.os.now + c.givenBackAt, giveBack);
        // Each new holder's marker differs from the one two holders before (its
        // size, here: the file's time may not have moved).
        const double start = run.os.now;
        for (int k = 0; k * 0.5 < c.movingUntil; ++k)
            run.os.At(start + k * 0.5 + 0.25, [&run, k, end = k * 0.5 + 0.5 >= c.movingUntil] {
                if (end) {
                    std::filesystem::remove(run.host.Path("LogNow.TXX"));
                } else {
                    run.host.Write("LogNow.TXX", std::string(static_cast<size_t>(3 + k % 3), 'K'));
                }
            });
        LockFile(run.file);
        EXPECT_FALSE(madeEarly) << "the marker made in another node's turn";
        EXPECT_GE(run.Waited(), c.madeAt);
        EXPECT_LE(run.Waited(), c.madeAt + 0.1);
        EXPECT_EQ(Count(run.os.local, Waiting), 1U);
        EXPECT_EQ(run.host.Read("LogNow.TXX"), "K\r\n");
        UnlockFile(run.file);
        giveBack();
        EXPECT_TRUE(TakeMachineTurn(run.marker)) << "given back at the unlock";
        EndMachineTurn(run.marker);
        for (int fd : {ask[0], ask[1], told[0], told[1]})
            close(fd);
    }
}

// The nodes of a machine get their turn at a marker in the order they came
// for it, so none waits through more holds than there were nodes before it;
// a holder that ends without handing the turn on leaves it to those queued.
TEST(FileLock, AMachinesTurnGoesToItsNodesInTheOrderTheyCame) {
    LockRun run;
    const std::string names = "HABCD"; // H comes first, and holds it
    int taken[2];
    ASSERT_EQ(pipe(taken), 0);
    struct Node {
        pid_t pid;
        int go[2];
    };
    std::vector<Node> nodes;
    // Each comes for the turn, says so, says when the turn is its own, and
    // keeps it until told to hand it on or to end with it. The later ones
    // look more often: a race for the turn would go to them.
    for (size_t i = 0; i < names.size(); ++i) {
        Node node{};
        ASSERT_EQ(pipe(node.go), 0);
        int came[2];
        ASSERT_EQ(pipe(came), 0);
        node.pid = fork();
        ASSERT_GE(node.pid, 0);
        if (node.pid == 0) {
            const auto pause = static_cast<useconds_t>(names.size() - i) * 500;
            bool mine = TakeMachineTurn(run.marker);
            if (write(came[1], "c", 1) != 1) _exit(1);
            while (!mine) {
                usleep(pause);
                mine = TakeMachineTurn(run.marker);
            }
            char how = 0;
            if (write(taken[1], &names[i], 1) != 1 || read(node.go[0], &how, 1) != 1) _exit(1);
            if (how == 'n') EndMachineTurn(run.marker);
            _exit(0);
        }
        char byte = 0;
        ASSERT_EQ(read(came[0], &byte, 1), 1);
        close(came[0]);
        close(came[1]);
        nodes.push_back(node);
    }
    std::string order;
    for (size_t i = 0; i < nodes.size(); ++i) {
        char name = 0;
        ASSERT_EQ(read(taken[0], &name, 1), 1);
        order += name;
        const size_t at = names.find(name);
        ASSERT_NE(at, std::string::npos);
        // B ends without handing on: the rest still get it, one at a time.
        const char how = name == 'B' ? 'e' : 'n';
        ASSERT_EQ(write(nodes[at].go[1], &how, 1), 1);
        waitpid(nodes[at].pid, nullptr, 0);
    }
    EXPECT_EQ(order.substr(0, 3), "HAB") << "handed on in the order they came";
    EXPECT_EQ(order.size(), names.size());
    for (const Node& node : nodes) {
        close(node.go[0]);
        close(node.go[1]);
    }
    close(taken[0]);
    close(taken[1]);
    EXPECT_TRUE(TakeMachineTurn(run.marker)) << "free once the last has let go";
    EndMachineTurn(run.marker);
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

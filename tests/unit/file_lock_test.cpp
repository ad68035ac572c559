#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "door/door_state.h"
#include "platform/files.h"
#include "services/file_lock.h"
#include "tests/harness/file_faults.h"
#include "tests/harness/lock_run.h"

namespace {

const std::string TakeOver = "\x1b[20;50HDenied.... inform your sysop !"
                             "\x1b[20;50HLocking regardless...carry on "
                             "\x1b[20;50H" +
                             std::string(30, ' ');
const std::string Cleared = "\x1b[20;50H" + std::string(26, ' ');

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

// The directory's stamp (changed as the marker was written) tells how long a
// marker stood before the latest change beside it: one that stood past twice
// the wait is a dead node's, and goes at first sight; any younger, or stamped
// later than the directory's change, is given the whole wait.
TEST(FileLock, AMarkerLongPastItsLeaseIsTakenOverAtFirstSight) {
    struct Case {
        const char* what;
        int markerAge; // seconds before now
        double wait;
    } cases[] = {
        {"left an hour ago", 3600, 0},
        {"four seconds older than the directory's change", 4, 3},
        {"stamped after the directory's change", -3600, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LockRun run;
        run.host.Write("LogNow.TXX", "K\r\n");
        const auto now = std::filesystem::file_time_type::clock::now();
        std::filesystem::last_write_time(run.marker, now - std::chrono::seconds(c.markerAge));
        LockFile(run.file);
        EXPECT_NEAR(run.Waited(), c.wait, 0.01);
        EXPECT_NE(run.os.local.find(Waiting + TakeOver), std::string::npos)
            << "a take-over is told to the sysop, however soon";
        EXPECT_EQ(run.host.Read("LogNow.TXX"), "K\r\n");
        EXPECT_GT(std::filesystem::last_write_time(run.marker), now - std::chrono::seconds(2))
            << "the marker is this node's own";
        UnlockFile(run.file);
    }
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
    EXPECT_FALSE(run.host.Listed("lognow.txx"));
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
    {
        AfterRemoval peer(run.marker, [&run] {
            // Another node's create, the instant after.
            run.NewHolder();
            run.os.At(run.os.now + 0.35, [&run] { std::filesystem::remove(run.marker); });
        });
        LockFile(run.file);
    }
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

TEST(FileLock, FailureWhileHoldingAMarkerLeavesNoMarkerBehind) {
    ModuleRun run;
    run.host.Write("Player.Dat", PlayerBytes("`2Tester", 5, 0));
    run.host.Write("INFO.1", DropFile(DropFields{.speed = "38400"}));
    {
        // Sound at the start, failing at its read under the marker: a disk's fault.
        const FailedOpens failing(run.host.Path("KESTRO.DTE"));
        EXPECT_NE(run.Run(" 1"), 0);
    }
    EXPECT_NE(run.host.Read("DEBUG.MUL").find("KESTRO.DTE"), std::string::npos);
    EXPECT_FALSE(run.host.Exists("KESTRO.DTX"));
    EXPECT_FALSE(run.host.Exists("KESTRO.dtX"));
    EXPECT_EQ(run.os.portCloseCount, 1) << "the line is closed on the way out";
}

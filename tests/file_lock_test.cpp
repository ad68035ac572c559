#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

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
};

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
    EXPECT_NEAR(run.os.now - 43200, 3.0, 0.2) << "30 re-tests about 100 ms apart";
    const std::string expected = "\x1b[20;50HWaiting for file access... "
                                 "\x1b[20;50HDenied.... inform your sysop !"
                                 "\x1b[20;50HLocking regardless...carry on "
                                 "\x1b[20;50H" +
                                 std::string(30, ' ');
    EXPECT_NE(run.os.local.find(expected), std::string::npos);
    EXPECT_EQ(run.Row20(), "");
    EXPECT_EQ(run.host.Read("LogNow.TXX"), "K\r\n");
}

TEST(FileLock, WaitTextsGoToTheCallerOnceConnected) {
    LockRun run;
    Door.BaudRate = 38400;
    Door.AnsiMode = 1;
    Door.PortState = "OPEN";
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

TEST(FileLock, TwoProcessesRacingAreNeverBothInside) {
    HostDir host;
    const std::string file = host.Path("Shared.DAT");
    const std::string inside = host.Path("inside");
    const int rounds = 150;
    auto node = [&]() -> int {
        FakePlatform os;
        os.sleepForReal = true;
        SetPlatform(&os);
        int overlaps = 0;
        for (int i = 0; i < rounds; ++i) {
            LockFile(file);
            if (!CreateExclusive(inside, "x")) ++overlaps;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            RemoveFile(inside);
            UnlockFile(file);
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        return overlaps;
    };
    pid_t children[2];
    for (pid_t& child : children) {
        child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) _exit(node() == 0 ? 0 : 1);
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "both nodes were inside at once";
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

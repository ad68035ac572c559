// A share with no "already exists" (SFTP, and so sshfs) answers a link that
// lost its race with "permission denied", and the node that won may have let
// go before the loser looks. The race is staged here by standing in for the C
// library's link(), which the module's file services call.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "driver/file_lock.h"
#include "platform/files.h"
#include "tests/fixture.h"
#include "tests/notices.h"

namespace {

struct StagedLinks {
    std::string target;                 // links to this name ("" any name) fail ...
    int failures = 0;                   // ... this many times ...
    int error = EPERM;                  // ... so
    int calls = 0;                      // links made or refused, to any name
    std::vector<std::string> from = {}; // what each link to the target (or any) linked
};
StagedLinks Staged;

} // namespace

extern "C" int link(const char* from, const char* to) {
    ++Staged.calls;
    if (Staged.target.empty() || Staged.target == to) Staged.from.emplace_back(from);
    if (Staged.failures > 0 && (Staged.target.empty() || Staged.target == to)) {
        --Staged.failures;
        errno = Staged.error;
        return -1;
    }
    return static_cast<int>(::syscall(SYS_linkat, AT_FDCWD, from, AT_FDCWD, to, 0));
}

namespace {

namespace fs = std::filesystem;

struct RaceRun : ModuleRun {
    std::string file = host.Path("KESTRO.DTE");
    std::string marker = host.Path("KESTRO.DTX");
    RaceRun() { Staged = {.target = marker}; }
    ~RaceRun() { Staged = {}; }
};

} // namespace

// Lost, the race is waited out like any other; the file system is no less
// one that takes links, so the next lock links as every other node does: a
// node that went over to another way of making markers would no longer
// exclude the nodes that link.
TEST(LostRace, ARefusedLinkWithNoMarkerThereIsALostRace) {
    RaceRun run;
    Staged.failures = 3;
    LockFile(run.file);
    EXPECT_EQ(run.host.Read("KESTRO.DTX"), "K\r\n");
    EXPECT_LT(run.os.now - 43200, 0.1) << "three short pauses";
    UnlockFile(run.file);
    const int before = Staged.calls;
    LockFile(run.file);
    EXPECT_EQ(Staged.calls, before + 1) << "the marker linked into place";
    UnlockFile(run.file);
    ReleaseHeldLocks();
    for (const auto& entry : std::filesystem::directory_iterator(run.host.dir))
        EXPECT_EQ(entry.path().filename().string().find("KESTRO.DTX"), std::string::npos)
            << entry.path();
}

// Refused for good, with no marker ever there, it is no race: a refusal of
// links in general makes markers under a claim, any other is a failure.
TEST(LostRace, ALinkRefusedForGoodIsAFailureOrNoLinks) {
    {
        RaceRun run;
        Staged.failures = 1000;
        Staged.error = EIO;
        EXPECT_THROW(LockFile(run.file), Failure);
        EXPECT_FALSE(run.host.Exists("KESTRO.DTX"));
        EXPECT_LT(run.os.now - 43200, 10) << "not waited on for ever";
    }
    {
        // Every link fails: a file system without them.
        RaceRun run;
        Staged.target = "";
        Staged.failures = 1000;
        LockFile(run.file);
        EXPECT_EQ(run.host.Read("KESTRO.DTX"), "K\r\n");
        UnlockFile(run.file);
    }
}

// Each try links a file staged beside the marker, and a link keeps that file's
// time, by which other nodes judge a marker's age: lost for seconds, the race
// is tried with the file written afresh about once a second (in place: no
// file made or removed), or the marker, once made, would look older than any
// hold and be taken over under its node.
TEST(LostRace, ALongLostRaceIsTriedWithAFileWrittenAfresh) {
    RaceRun run;
    Staged.failures = 40;
    const int notices = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(notices, 0);
    ASSERT_GE(inotify_add_watch(notices, run.host.dir.c_str(), IN_CLOSE_WRITE), 0);
    // Taken in often: the notices of a file written twice unread are one.
    std::map<std::string, int> written;
    auto takeIn = [&] {
        TakeNotices(notices, [&](const inotify_event& event) {
            if (event.len > 0) ++written[event.name];
        });
    };
    for (double t = 0.1; t < 10; t += 0.1)
        run.os.At(run.os.now + t, takeIn);
    LockFile(run.file);
    takeIn();
    close(notices);
    const double lost = run.os.now - 43200;
    EXPECT_GT(lost, 4) << "the race lost for seconds";
    ASSERT_EQ(Staged.from.size(), 41U);
    EXPECT_EQ(std::set<std::string>(Staged.from.begin(), Staged.from.end()).size(), 1U)
        << "one staged file for every try";
    const int times = written[fs::path(Staged.from[0]).filename().string()];
    EXPECT_GE(times, static_cast<int>(lost)) << "written again each second of the race";
    EXPECT_LE(times, static_cast<int>(lost) + 2) << "not at every try";
    EXPECT_EQ(fs::hard_link_count(run.marker), 2U) << "the marker made from the staged file";
    UnlockFile(run.file);
    ReleaseHeldLocks();
    for (const auto& entry : fs::directory_iterator(run.host.dir))
        EXPECT_EQ(entry.path().filename().string().find("KESTRO.DTX"), std::string::npos)
            << entry.path();
}

// A share's client makes and removes the files of a directory one at a time
// for the whole machine: the locks of one run link every marker from one file
// it staged, made once and gone with the run, not one made and removed a lock.
TEST(LostRace, TheLocksOfARunLinkFromOneStagedFile) {
    RaceRun run;
    Staged.target = "";
    const std::string news = run.host.Path("LogNow.TXT");
    for (const std::string& file : {run.file, news, run.file}) {
        LockFile(file);
        UnlockFile(file);
    }
    ASSERT_EQ(Staged.from.size(), 3U);
    EXPECT_EQ(std::set<std::string>(Staged.from.begin(), Staged.from.end()).size(), 1U)
        << "staged once for the three locks";
    EXPECT_TRUE(fs::exists(Staged.from[0])) << "kept between locks";
    ReleaseHeldLocks();
    for (const auto& entry : fs::directory_iterator(run.host.dir))
        EXPECT_FALSE(entry.path().string().ends_with(".new")) << entry.path();
}

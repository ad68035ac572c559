// One game directory shared by two BBS machines over sshfs, each mount with a
// client cache of its own, as a sysop sets it up when a board outgrows one
// machine: many callers at once on both, the host writing on the server's own
// disk, a marker a dead node left behind; and the directory failing under a
// running node.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/files.h"
#include "services/daily_record.h"
#include "services/file_lock.h"
#include "tests/harness/fake_platform.h"
#include "tests/harness/many_nodes.h"
#include "tests/harness/ssh_share.h"

namespace {

namespace fs = std::filesystem;

#define SHARE_OR_SKIP()                                                                            \
    if (const std::string missing = ShareMissing(); !missing.empty())                              \
    GTEST_SKIP() << "no shared directory over sshfs: " << missing

const std::string AlreadyPlayed = "Could be that there's been enough spinning today...";

// A caller who played on one machine calls again on the other: the day
// recorded there is seen here, so the visit ends at the already-played screen
// and nothing more is written. "" when it went so, else what did not.
std::string ReplayRefused(const std::string& dir, int node) {
    PtyChild child = SpawnOnPty(dir, {dir + "/KESTRO.EXE", std::to_string(node)});
    Program program(child.pid);
    LineEnd line(child.master, child.master);
    const std::string shown = line.ReadUntil({AlreadyPlayed, Invitation}, 30);
    if (shown != AlreadyPlayed) return "no already-played screen: " + line.seen;
    line.Type(" ");
    if (line.ReadUntil({Farewell}, 20).empty()) return "no farewell";
    const std::optional<int> status = program.Finish(20);
    if (status != 0) return "ended " + (status ? std::to_string(*status) : std::string("killed"));
    return "";
}

TEST(SharedDirectory, SixteenCallersOnTwoMachinesPlayOnceAndLeaveTheFilesWhole) {
    SHARE_OR_SKIP();
    ManyNodes nodes(16, {"KESTRO.DTX"});
    SshShare share(nodes.host.dir.string());
    ASSERT_EQ(share.failure, "");
    nodes.nodeDirs = share.mounts;
    nodes.Run();
    ASSERT_EQ(nodes.visits.size(), 16U);
    EXPECT_EQ(nodes.FaultText(), "");
    EXPECT_GT(nodes.hostRounds, 16) << "the host wrote all through the visits";

    const int again = 8;
    const std::string mail = nodes.host.Read("MAIL8.DAT");
    const std::string days = nodes.host.Read("KESTRO.DTE");
    const std::string news = nodes.host.Read("LogNow.TXT");
    const std::string other = share.mounts[static_cast<size_t>(again + 1) % share.mounts.size()];
    ASSERT_NE(other, nodes.DirOf(again));
    EXPECT_EQ(ReplayRefused(other, again), "");
    EXPECT_EQ(nodes.host.Read("MAIL8.DAT"), mail) << "paid twice";
    EXPECT_EQ(nodes.host.Read("KESTRO.DTE"), days);
    EXPECT_EQ(nodes.host.Read("LogNow.TXT"), news);
}

// The share fails while a caller waits for a file another node holds: the
// export withdrawn on the server (or a disk that fails there), or the
// machine's mount lost. Every file of the game directory fails, the error log
// in it too. The run ends as a failure, and its reason reaches the sysop on
// standard error, never the caller. The program is the machine's own copy,
// as the guide says, so it is never paged in from the share.
TEST(SharedDirectory, AGameDirectoryThatFailsUnderAVisitEndsItWithTheReasonForTheSysop) {
    SHARE_OR_SKIP();
    struct Case {
        const char* what;
        bool mountLost;
        const char* reason;
    };
    for (const Case& c : {Case{"export withdrawn", false, "No such file or directory"},
                          Case{"mount lost", true, "Transport endpoint is not connected"}}) {
        SCOPED_TRACE(c.what);
        Pty line;
        RealHost real({"Port1 = " + line.slave});
        real.host.Write("KESTRO.DTX", "K\r\n");
        ShareSetup oneMachine;
        oneMachine.routes.resize(1);
        SshShare share(real.Dir(), oneMachine);
        ASSERT_EQ(share.failure, "");
        const std::string dir = share.mounts[0];
        // The machine's own copy over the share's: Debian's sshfs follows no
        // link out of the share.
        const std::string program = dir + "/KESTRO.EXE";
        ASSERT_EQ(mount(KESTRO_EXE, program.c_str(), nullptr, MS_BIND, nullptr), 0);
        int err[2];
        ASSERT_EQ(pipe2(err, O_CLOEXEC), 0);
        ChildStreams streams;
        streams.err = err[1];
        Program run(SpawnDetached(dir, {program, "1"}, streams));
        close(err[1]);
        LineEnd sysop(err[0], -1);

        ASSERT_NE(line.ReadUntil({"Waiting for file access..."}, 20), "") << line.seen;
        const std::string gone = real.Dir() + ".gone";
        if (c.mountLost) {
            share.Lose(0);
        } else {
            fs::rename(real.Dir(), gone);
        }
        const std::optional<int> status = run.Finish(20);
        umount2(program.c_str(), MNT_DETACH);
        if (!c.mountLost) fs::rename(gone, real.Dir());
        sysop.Drain(0.1, 5);

        EXPECT_EQ(status, 1);
        EXPECT_NE(sysop.seen.find(dir), std::string::npos) << "no reason naming the directory";
        EXPECT_NE(sysop.seen.find(c.reason), std::string::npos) << sysop.seen;
        line.Drain(0.1, 2);
        EXPECT_EQ(line.seen.find(dir), std::string::npos) << "the reason reached the caller";
        EXPECT_FALSE(real.host.Exists("DEBUG.MUL"));
    }
}

} // namespace

// Mounted as the guide says, machine B reads the day record as machine A
// has just written it, even when B read it a moment before and the server's
// time for the file shows no change.
TEST(SharedDirectory, ADayRecordedOnOneMachineIsReadAsRecordedOnTheOther) {
    SHARE_OR_SKIP();
    HostDir served;
    std::string days;
    for (int player = 0; player < 500; ++player)
        days += DayBytes(FirstDay);
    served.Write("KESTRO.DTE", days);
    const auto written = fs::last_write_time(served.Path("KESTRO.DTE"));
    SshShare share(served.dir.string());
    ASSERT_EQ(share.failure, "");
    const std::string onA = share.mounts[0] + "/KESTRO.DTE";
    const std::string onB = share.mounts[1] + "/KESTRO.DTE";
    ASSERT_EQ(ReadRecord(onB, DayRecordSize, 1), DayBytes(FirstDay));

    WriteRecord(onA, DayRecordSize, 1, DayBytes(TodayOnThisMachine()));
    fs::last_write_time(served.Path("KESTRO.DTE"), written);
    EXPECT_EQ(ReadRecord(onB, DayRecordSize, 1), DayBytes(TodayOnThisMachine()));
}

// The sysop's check on a machine that mounts the share says how markers are
// made there and that the machine's nodes queue.
TEST(SharedDirectory, TheCheckOnAMountSaysHowMarkersAreMadeAndQueued) {
    SHARE_OR_SKIP();
    RealHost real;
    real.host.Write("KESTRO.DTE", DayBytes(FirstDay));
    ShareSetup oneMachine;
    oneMachine.routes.resize(1);
    SshShare share(real.Dir(), oneMachine);
    ASSERT_EQ(share.failure, "");
    const std::string dir = share.mounts[0];
    int out[2];
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    ChildStreams streams;
    streams.out = out[1];
    Program program(SpawnDetached(dir, {dir + "/KESTRO.EXE", "--check"}, streams));
    close(out[1]);
    LineEnd said(out[0], -1);
    said.Drain(0.5, 20);
    program.Finish(10);
    EXPECT_NE(said.seen.find("\nlock markers       exclusive creates work in " + dir +
                             "/\n"
                             "  queue            a kernel lock on each file lines up this "
                             "machine's nodes\n"),
              std::string::npos)
        << said.seen;
}

// Nodes of both machines take one file in turn as fast as they can, the way
// the race is lost on a share that has no "already exists" (SFTP says
// "permission denied", and the winner may let go before the loser looks):
// each loss is waited out, none is a failure, and no two nodes are ever
// inside at once. With no file there all eight meet at the marker; with the
// daily record served, each machine's nodes queue for it and its front meets
// the other machine's there. Each holder writes its own mark and reads it
// back before letting go: any two holds that overlap, however briefly, leave
// one of them reading the other's mark.
TEST(SharedDirectory, NodesOfTwoMachinesRacingForOneFileTakeItInTurn) {
    SHARE_OR_SKIP();
    for (const bool served : {false, true}) {
        SCOPED_TRACE(served ? "queued: the daily record served" : "at the marker alone");
        HostDir host;
        if (served) host.Write("KESTRO.DTE", DayBytes(FirstDay));
        SshShare share(host.dir.string());
        ASSERT_EQ(share.failure, "");
        const int rounds = 40;
        auto node = [&](const std::string& dir, int n) -> std::string {
            FakePlatform os;
            os.sleepForReal = true;
            SetPlatform(&os);
            try {
                for (int i = 0; i < rounds; ++i) {
                    LockFile(dir + "/KESTRO.DTE");
                    const std::string mark = std::to_string(n) + "." + std::to_string(i);
                    WriteRecord(dir + "/MARK", 8, 1, mark);
                    const std::string read = ReadRecord(dir + "/MARK", 8, 1);
                    if (read.substr(0, read.find('\0')) != mark)
                        return "two nodes inside at once: " + mark + " read " +
                               read.substr(0, read.find('\0'));
                    UnlockFile(dir + "/KESTRO.DTE");
                }
            } catch (const Failure& failure) {
                return failure.what();
            }
            return "";
        };
        struct Child {
            pid_t pid;
            int said;
        };
        std::vector<Child> children;
        for (int n = 0; n < 8; ++n) {
            int ends[2];
            ASSERT_EQ(pipe(ends), 0);
            const pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                close(ends[0]);
                const std::string what = node(share.mounts[static_cast<size_t>(n) % 2], n);
                if (!what.empty() && write(ends[1], what.data(), what.size()) < 0) _exit(2);
                _exit(what.empty() ? 0 : 1);
            }
            close(ends[1]);
            children.push_back({pid, ends[0]});
        }
        for (const Child& child : children) {
            LineEnd said(child.said, -1);
            said.Drain(1, 120);
            int status = 0;
            ASSERT_EQ(waitpid(child.pid, &status, 0), child.pid);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said.seen;
        }
        EXPECT_FALSE(fs::exists(host.Path("KESTRO.DTX")));
    }
}

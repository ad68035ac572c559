// The built program asked --version and --check from a shell, on a sample
// host directory that INSTALL has set up: the answers on standard output, the
// status, and the directory left byte for byte and time for time as it was.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/harness/game_player.h"
#include "tests/harness/real_program.h"

namespace {

namespace fs = std::filesystem;

// What `make run` sets up: the stand-in's sample files, then INSTALL.
struct InstalledSample {
    HostDir host;
    std::string dir = fs::canonical(host.dir).string() + "/";
    bool ready = false;

    InstalledSample() {
        const auto sample = RunToEnd(dir, {LORDHOST_EXE, "sample", dir});
        const auto list = RunToEnd(dir, {LORDHOST_EXE, "thirdparty", dir});
        fs::copy_file(KESTRO_EXE, dir + "KESTRO.EXE");
        const auto install = RunToEnd(dir, {dir + "KESTRO.EXE", "INSTALL"});
        ready = sample.status == 0 && list.status == 0 && install.status == 0 &&
                host.Read("3RDPARTY.DAT").find(dir + "KESTRO.EXE *") != std::string::npos;
    }
    RunOutput Check() const { return RunToEnd(dir, {dir + "KESTRO.EXE", "--check"}); }
};

size_t WrongCount(const std::string& out) {
    size_t count = 0;
    for (size_t at = out.find("WRONG: "); at != std::string::npos; at = out.find("WRONG: ", at + 1))
        ++count;
    return count;
}

TEST(SysopQueryRun, VersionAndCheckOfTheInstalledSampleChangeNothing) {
    InstalledSample sample;
    ASSERT_TRUE(sample.ready);
    const auto before = Untouched(sample.host);

    const RunOutput version = RunToEnd(sample.dir, {sample.dir + "KESTRO.EXE", "--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "KESTRO - ver 1.0 - compiled February, 1997\n");

    const RunOutput check = sample.Check();
    EXPECT_EQ(check.status, 0) << check.out;
    for (const std::string& line :
         {"program directory  " + sample.dir + "\n", std::string("Player.Dat         8 records\n"),
          std::string("KESTRO.DTE         500 records\n"),
          std::string("3RDPARTY.DAT       holds the host entry\n")})
        EXPECT_NE(check.out.find(line), std::string::npos) << line << "in:\n" << check.out;
    EXPECT_EQ(WrongCount(check.out), 0u) << check.out;
    EXPECT_TRUE(check.out.ends_with("\nthe setup is sound\n")) << check.out;

    EXPECT_EQ(Untouched(sample.host), before);
}

TEST(SysopQueryRun, CheckOnTheSysopsTerminalLeavesItAsItWas) {
    InstalledSample sample;
    ASSERT_TRUE(sample.ready);
    PtyChild child = SpawnOnPty(sample.dir, {sample.dir + "KESTRO.EXE", "--check"}, true);
    Program program(child.pid);
    LineEnd terminal(child.master, child.master);
    terminal.Drain(0.5, 10);
    EXPECT_EQ(program.Finish(10), 0) << terminal.seen;
    EXPECT_NE(terminal.seen.find("the setup is sound"), std::string::npos) << terminal.seen;
    EXPECT_EQ(terminal.seen.find("\x1b[2J"), std::string::npos) << "the screen is not cleared";
    EXPECT_EQ(terminal.seen.find("\x1b[?25l"), std::string::npos) << "nor the cursor hidden";
    EXPECT_EQ(SttyG(child.slave), SttyG(child.before));
    close(child.slave);
}

TEST(SysopQueryRun, CheckNamesWhatANodeCutShortLeft) {
    InstalledSample sample;
    ASSERT_TRUE(sample.ready);
    // A node killed while it held the player file's lock, and a daily file
    // cut back by hand.
    sample.host.Write("Player.DaX", "K\r\n");
    sample.host.Write("KESTRO.DTE", sample.host.Read("KESTRO.DTE").substr(0, 1998));
    const auto before = Untouched(sample.host);
    const RunOutput check = sample.Check();
    EXPECT_EQ(check.status, 1);
    EXPECT_NE(check.out.find("WRONG: lock marker " + sample.dir + "Player.DaX left behind"),
              std::string::npos)
        << check.out;
    EXPECT_NE(check.out.find("WRONG: " + sample.dir +
                             "KESTRO.DTE is 1998 bytes, not a whole number of 4-byte records"),
              std::string::npos)
        << check.out;
    EXPECT_TRUE(check.out.ends_with("\n2 things wrong\n")) << check.out;
    EXPECT_EQ(Untouched(sample.host), before);
}

// A node killed outright (SIGKILL, no way to tidy up) at the board leaves
// the game's directory as the check calls sound: nothing of its locks stands.
TEST(SysopQueryRun, ANodeKilledAtTheBoardLeavesASoundSetup) {
    InstalledSample sample;
    ASSERT_TRUE(sample.ready);
    {
        PtyRun run(sample.dir, {sample.dir + "KESTRO.EXE", "LOCAL"});
        ASSERT_TRUE(run.Started());
        GamePlayer player(run.line);
        ASSERT_TRUE(player.AcceptInvitation() && player.PickCard()) << player.failure;
        ASSERT_NE(run.line.ReadUntil({std::string(69, '\xDC')}, 10), "");
        run.program.Signal(SIGKILL);
        EXPECT_EQ(run.program.Finish(10), 128 + SIGKILL);
    }
    const RunOutput check = sample.Check();
    EXPECT_EQ(check.status, 0) << check.out;
    EXPECT_TRUE(check.out.ends_with("\nthe setup is sound\n")) << check.out;
}

} // namespace

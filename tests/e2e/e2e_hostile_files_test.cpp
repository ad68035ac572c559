// The built program in a game directory where something other than the
// game's files has been planted: endless devices, FIFOs, links out of the
// directory, markers that are no files. Each run ends at once with its reason
// for the sysop, writes nothing through a link, and takes a marker that is no
// file over by its own entry.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/harness/game_player.h"
#include "tests/harness/real_program.h"

namespace {

namespace fs = std::filesystem;
using Seconds = std::chrono::duration<double>;

enum class Plant { EndlessDevice, Fifo, None };

void PlantAt(const RealHost& real, const std::string& name, Plant plant) {
    const std::string path = real.host.Path(name);
    fs::remove(path);
    if (plant == Plant::EndlessDevice) fs::create_symlink("/dev/zero", path);
    if (plant == Plant::Fifo) {
        ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
    }
}

bool MarkerLeft(const RealHost& real) {
    for (const auto& entry : fs::directory_iterator(real.host.dir)) {
        const std::string name = entry.path().filename().string();
        if (name.back() == 'X' || name.back() == 'x') return true;
    }
    return false;
}

} // namespace

// What a run reads at its start, planted as a device that never ends or a
// FIFO nobody writes: the run ends within moments, on a failure, saying which
// file and what it is.
TEST(HostileFiles, AFileThatIsNoFileEndsTheRunAtOnceWithItsReason) {
    struct Case {
        const char* name;
        Plant plant;
        const char* said;
        const char* environment; // KESTRO_INI's value, or nullptr
    };
    const Case cases[] = {
        {"KESTRO.INI", Plant::EndlessDevice, "KESTRO.INI is a device", nullptr},
        {"Player.Dat", Plant::EndlessDevice, "Player.Dat is a device", nullptr},
        {"INFO.1", Plant::EndlessDevice, "INFO.1 is a device", nullptr},
        {"INFO.1", Plant::Fifo, "INFO.1 is a FIFO", nullptr},
        {"Player.Dat", Plant::Fifo, "Player.Dat is a FIFO", nullptr},
        {"KESTRO.DTE", Plant::Fifo, "KESTRO.DTE is a FIFO", nullptr},
        {"KESTRO.INI", Plant::Fifo, "KESTRO.INI is a FIFO", nullptr},
        {"", Plant::None, "/dev/urandom is a device", "/dev/urandom"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.said);
        RealHost real;
        if (*c.name) PlantAt(real, c.name, c.plant);
        std::vector<std::string> argv = real.VisitArgs();
        if (c.environment)
            argv.insert(argv.begin(), {"/usr/bin/env", std::string("KESTRO_INI=") + c.environment});
        PtyRun run(real.Dir(), argv);
        ASSERT_TRUE(run.Started());
        const auto began = std::chrono::steady_clock::now();
        EXPECT_EQ(run.program.Finish(10), 1);
        EXPECT_LT(Seconds(std::chrono::steady_clock::now() - began).count(), 2.0);
        EXPECT_NE(real.ErrorLog().find(c.said), std::string::npos) << real.ErrorLog();
        EXPECT_FALSE(MarkerLeft(real));
        // A FIFO in the record's place would hold up the look itself.
        if (c.name != std::string("KESTRO.DTE")) {
            EXPECT_FALSE(real.PlayedTodayRecorded());
        }
    }
}

// The check says so too, and that a run stops at it.
TEST(HostileFiles, TheCheckNamesWhatStandsInAFilesPlace) {
    RealHost real;
    PlantAt(real, "KESTRO.INI", Plant::EndlessDevice);
    fs::create_symlink("/nowhere", real.host.Path("KESTRO.DTX"));
    PtyRun run(real.Dir(), {real.Program(), "--check"});
    ASSERT_TRUE(run.Started());
    run.line.Drain(0.3, 10);
    run.program.Finish(10);
    EXPECT_NE(run.line.seen.find("KESTRO.INI is not a file: a run stops at it"), std::string::npos)
        << run.line.seen;
    EXPECT_NE(run.line.seen.find("lock marker " + real.Dir() + "/KESTRO.DTX (no file) left behind"),
              std::string::npos)
        << run.line.seen;
}

// A write that would go through a link lands nowhere: the file the link names,
// outside the game's directory, stays as it was, and the run ends saying why.
// The error log, refused, leaves the reason on the sysop's screen instead.
TEST(HostileFiles, NoWriteFollowsALinkOutOfTheDirectory) {
    struct Case {
        const char* name;
        const char* until; // "board", "solved" or "start"
    };
    for (const Case c :
         {Case{"KESTRO.DTE", "board"}, Case{"MAIL0.DAT", "solved"}, Case{"DEBUG.MUL", "start"}}) {
        SCOPED_TRACE(c.name);
        RealHost real;
        HostDir elsewhere;
        const std::string before =
            c.name == std::string("KESTRO.DTE") ? real.host.Read(c.name) : "someone else's\r\n";
        elsewhere.Write("target", before);
        fs::remove(real.host.Path(c.name));
        fs::create_symlink(elsewhere.Path("target"), real.host.Path(c.name));
        if (c.until == std::string("start")) fs::remove(real.host.Path("INFO.1"));
        PtyRun run(real.Dir(), real.VisitArgs());
        ASSERT_TRUE(run.Started());
        GamePlayer player(run.line);
        if (c.until == std::string("board")) {
            ASSERT_TRUE(player.AcceptInvitation() && player.PickCard()) << player.failure;
        } else if (c.until == std::string("solved")) {
            ASSERT_TRUE(player.AcceptInvitation() && player.PickCard() && player.ChooseLetters() &&
                        player.ReachSolving() && player.AnswerAll())
                << player.failure;
        }
        EXPECT_EQ(run.program.Finish(30), 1) << run.line.seen;
        EXPECT_EQ(elsewhere.Read("target"), before);
        EXPECT_TRUE(fs::is_symlink(real.host.Path(c.name)));
        if (c.until != std::string("start")) {
            EXPECT_NE(real.ErrorLog().find(std::string(c.name) + " is a link"), std::string::npos)
                << real.ErrorLog();
        }
        EXPECT_FALSE(MarkerLeft(real));
    }
}

// A marker that is a link naming nothing, or a directory: judged by its own
// entry, it is waited for as any marker and then taken over; the visit goes
// on, and nothing the link names is touched.
TEST(HostileFiles, AMarkerThatIsNoFileIsTakenOverByItsEntry) {
    for (const bool directory : {false, true}) {
        SCOPED_TRACE(directory ? "a directory" : "a dangling link");
        RealHost real;
        const std::string marker = real.host.Path("KESTRO.DTX");
        if (directory) {
            fs::create_directory(marker);
        } else {
            fs::create_symlink("/nowhere/at/all", marker);
        }
        PtyRun run(real.Dir(), real.VisitArgs());
        ASSERT_TRUE(run.Started());
        const auto began = std::chrono::steady_clock::now();
        EXPECT_EQ(run.line.ReadUntil({Invitation}, 15), Invitation) << run.line.seen;
        const double waited = Seconds(std::chrono::steady_clock::now() - began).count();
        EXPECT_GT(waited, 2.5) << "waited for as any marker";
        EXPECT_LT(waited, 8.0);
        EXPECT_FALSE(fs::exists(fs::symlink_status(marker))) << "taken over and let go";
        EXPECT_FALSE(fs::exists("/nowhere"));
        run.line.Close();
        EXPECT_EQ(run.program.Finish(10), 2);
    }
}

// A run waiting for a peer's marker ends on a signal at once, with the status
// of a dropped line.
TEST(HostileFiles, ASignalEndsAWaitForAMarkerAtOnce) {
    for (const int sig : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        RealHost real;
        real.host.Write("Player.DaX", "K\r\n");
        PtyRun run(real.Dir(), real.VisitArgs());
        ASSERT_TRUE(run.Started());
        usleep(800000);
        const auto signalled = std::chrono::steady_clock::now();
        run.program.Signal(sig);
        EXPECT_EQ(run.program.Finish(10), 2);
        EXPECT_LT(Seconds(std::chrono::steady_clock::now() - signalled).count(), 0.5);
    }
}

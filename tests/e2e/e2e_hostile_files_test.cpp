// The built program in a game directory where something other than the
// game's files has been planted: endless devices, FIFOs, links out of the
// directory, markers that are no files. Each run ends at once with its reason
// for the sysop, writes nothing through a link, and takes a marker that is no
// file over by its own entry.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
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

enum class Plant { EndlessDevice, Fifo, Socket, None };

// A socket's entry stays when its server has gone: what a stray one leaves.
bool PlantSocket(const std::string& path) {
    sockaddr_un at{};
    at.sun_family = AF_UNIX;
    if (path.size() >= sizeof at.sun_path) return false;
    path.copy(at.sun_path, path.size());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool bound = fd >= 0 && bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) == 0;
    if (fd >= 0) close(fd);
    return bound;
}

void PlantAt(const RealHost& real, const std::string& name, Plant plant) {
    const std::string path = real.host.Path(name);
    fs::remove(path);
    if (plant == Plant::EndlessDevice) fs::create_symlink("/dev/zero", path);
    if (plant == Plant::Fifo) {
        ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
    }
    if (plant == Plant::Socket) {
        ASSERT_TRUE(PlantSocket(path));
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
        {"INFO.1", Plant::Socket, "INFO.1 is a socket, not a file", nullptr},
        {"Player.Dat", Plant::Socket, "Player.Dat is a socket, not a file", nullptr},
        {"KESTRO.INI", Plant::Socket, "KESTRO.INI is a socket, not a file", nullptr},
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

// Every file a visit writes is judged at the start, before the invitation:
// one a write would be refused (a link, which no write follows, even to a
// file outside the directory; a directory; a socket) ends the call there,
// with status 1 and its line, the caller's day unspent and nothing written
// through the link. The error log, refused, leaves the line on the sysop's
// screen instead. The check calls each one wrong in the same words.
TEST(HostileFiles, AFileTheVisitCouldNotWriteEndsTheCallAtTheStartAndTheCheckSaysSo) {
    enum class Stands { Link, Directory, Socket };
    struct Case {
        const char* name;
        Stands stands;
        const char* said; // after the game directory's path
    };
    const Case cases[] = {
        {"MAIL0.DAT", Stands::Link, "/MAIL0.DAT is a link (the module writes through none)"},
        {"KESTRO.DTE", Stands::Link, "/KESTRO.DTE is a link (the module writes through none)"},
        {"KESTRO.DTE", Stands::Directory, "/KESTRO.DTE is a directory, not a file"},
        {"LogNow.TXT", Stands::Link, "/LogNow.TXT is a link (the module writes through none)"},
        {"DEBUG.MUL", Stands::Link, "/DEBUG.MUL is a link (the module writes through none)"},
        {"MAIL0.DAT", Stands::Socket, "/MAIL0.DAT is a socket, not a file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + c.said);
        // The pty is the caller's line; with the log refused, the sysop's
        // console, where the line goes instead (the port is never opened).
        const bool log = c.name == std::string("DEBUG.MUL");
        RealHost real({log ? "Port1 = /dev/null" : "Port1 = stdio"});
        HostDir elsewhere;
        const std::string before = "someone else's\r\n";
        elsewhere.Write("target", before);
        const std::string path = real.host.Path(c.name);
        fs::remove(path);
        if (c.stands == Stands::Link) fs::create_symlink(elsewhere.Path("target"), path);
        if (c.stands == Stands::Directory) fs::create_directory(path);
        if (c.stands == Stands::Socket) {
            ASSERT_TRUE(PlantSocket(path));
        }
        PtyRun run(real.Dir(), real.VisitArgs());
        ASSERT_TRUE(run.Started());
        const auto began = std::chrono::steady_clock::now();
        EXPECT_EQ(run.program.Finish(10), 1);
        EXPECT_LT(Seconds(std::chrono::steady_clock::now() - began).count(), 2.0);
        run.line.Drain(0.05, 2);
        EXPECT_EQ(run.line.seen.find(Invitation), std::string::npos)
            << "ended before the invitation";
        const std::string said = real.Dir() + c.said;
        if (log) {
            EXPECT_NE(run.line.seen.find(said), std::string::npos) << run.line.seen;
        } else {
            const std::string logged = real.ErrorLog();
            EXPECT_NE(logged.find(said), std::string::npos) << logged;
            EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 1) << logged;
        }
        EXPECT_FALSE(real.PlayedTodayRecorded()) << "the caller's day unspent";
        EXPECT_FALSE(real.PrizeMailed());
        EXPECT_EQ(elsewhere.Read("target"), before);
        if (c.stands == Stands::Link) {
            EXPECT_TRUE(fs::is_symlink(path));
        }
        EXPECT_FALSE(MarkerLeft(real));

        const RunOutput check = RunToEnd(real.Dir(), {real.Program(), "--check"});
        EXPECT_EQ(check.status, 1);
        EXPECT_NE(check.out.find("WRONG: " + said), std::string::npos) << check.out;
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

namespace {

constexpr off_t TwoGiB = off_t{2} << 30;
// Peak memory of a run that reads no more than its files should hold.
constexpr long MostKilobytes = 64 * 1024;

void Sparse(const RealHost& real, const std::string& name, const std::string& content) {
    real.host.Write(name, content);
    ASSERT_EQ(truncate(real.host.Path(name).c_str(), TwoGiB), 0);
}

} // namespace

// Whether the run has `path` open: it is reading it now.
bool Reading(pid_t pid, const std::string& path) {
    std::error_code error;
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error))
        if (fs::read_symlink(fd.path(), error) == path) return true;
    return false;
}

// A file the run reads at its start grown to gigabytes (sparse here, as a
// fault or a prank leaves one): the run reads only what it needs of it, so
// it stays small, reaches the caller at once, and a signal ends it at once,
// leaving no marker, even one that comes while the file is read.
TEST(HostileFiles, AFileGrownToGigabytesCostsTheRunNothing) {
    struct Case {
        const char* name;
        const char* setting;
        std::string content;
    };
    const Case cases[] = {
        // The sysop at the BBS's console: the visit plays on the pty.
        {"DOOR32.SYS", "Port1 = door32:DOOR32.SYS", "0\r\n0\r\n"},
        {"Player.Dat", "Port1 = stdio", PlayerBytes("`2Tester", 5, 0) + PlayerBytes("Barak", 3, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RealHost real({c.setting});
        Sparse(real, c.name, c.content);
        {
            PtyRun run(real.Dir(), real.VisitArgs());
            ASSERT_TRUE(run.Started());
            const auto began = std::chrono::steady_clock::now();
            EXPECT_EQ(run.line.ReadUntil({Invitation}, 20), Invitation) << run.line.seen;
            EXPECT_LT(Seconds(std::chrono::steady_clock::now() - began).count(), 2.0);
            const auto signalled = std::chrono::steady_clock::now();
            run.program.Signal(SIGTERM);
            EXPECT_EQ(run.program.Finish(10), 2);
            EXPECT_LT(Seconds(std::chrono::steady_clock::now() - signalled).count(), 0.5);
            EXPECT_LT(run.program.usage.ru_maxrss, MostKilobytes);
        }
        {
            // The signal as soon as the run is seen reading the file, or,
            // when it reads too fast to be seen at it, at the invitation.
            PtyRun run(real.Dir(), real.VisitArgs());
            ASSERT_TRUE(run.Started());
            const auto began = std::chrono::steady_clock::now();
            while (!Reading(run.program.pid, real.host.Path(c.name)) &&
                   run.line.seen.find(Invitation) == std::string::npos &&
                   Seconds(std::chrono::steady_clock::now() - began).count() < 20)
                run.line.Receive(0.001);
            const auto signalled = std::chrono::steady_clock::now();
            run.program.Signal(SIGTERM);
            EXPECT_EQ(run.program.Finish(10), 2);
            EXPECT_LT(Seconds(std::chrono::steady_clock::now() - signalled).count(), 0.5);
        }
        EXPECT_FALSE(MarkerLeft(real));
        EXPECT_FALSE(real.host.Exists("DEBUG.MUL")) << real.ErrorLog();
    }
}

// The check beside an error log of gigabytes reads its tail alone.
TEST(HostileFiles, TheCheckReadsTheTailOfAnErrorLogOfGigabytes) {
    RealHost real;
    Sparse(real, "DEBUG.MUL", "Invalid Baudrate Error!   Date >12-01-2026 10:00:00\r\n");
    PtyRun run(real.Dir(), {real.Program(), "--check"});
    ASSERT_TRUE(run.Started());
    const auto began = std::chrono::steady_clock::now();
    EXPECT_NE(run.line.ReadUntil({"wrong\r\n", "sound\r\n"}, 30), "") << run.line.seen;
    EXPECT_TRUE(run.program.Finish(10).has_value());
    EXPECT_LT(Seconds(std::chrono::steady_clock::now() - began).count(), 2.0);
    EXPECT_LT(run.program.usage.ru_maxrss, MostKilobytes);
    EXPECT_NE(run.line.seen.find("/DEBUG.MUL: 2147483648 bytes, the last: "), std::string::npos)
        << run.line.seen;
}

// KESTRO.INI saved by Notepad as "UTF-8 with BOM": its first line counts,
// for a visit and for the check alike.
TEST(HostileFiles, ASettingsFileWithAByteOrderMarkReadsAsWithout) {
    RealHost real;
    real.host.Write("KESTRO.INI", "\xEF\xBB\xBFPort1 = stdio\r\nBbsName = " + RealBbsName + "\r\n");
    {
        PtyRun run(real.Dir(), real.VisitArgs());
        ASSERT_TRUE(run.Started());
        EXPECT_EQ(run.line.ReadUntil({Invitation}, 10), Invitation) << run.line.seen;
        run.line.Close();
        EXPECT_EQ(run.program.Finish(10), 2);
    }
    EXPECT_FALSE(real.host.Exists("DEBUG.MUL")) << real.ErrorLog();
    const RunOutput check = RunToEnd(real.Dir(), {real.Program(), "--check"});
    EXPECT_NE(check.out.find("\n  Port1            stdio: "), std::string::npos) << check.out;
    EXPECT_EQ(check.out.find("not understood"), std::string::npos) << check.out;
}

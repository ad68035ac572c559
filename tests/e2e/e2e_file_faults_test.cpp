// The built program when the host's files fail it: a full disk, a read-only
// directory, a file that is a directory, a missing or short player file. Each
// run ends with the reason on the sysop's screen or in DEBUG.MUL, and no
// shared file is left half-written or locked.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "services/daily_record.h"
#include "tests/harness/game_player.h"
#include "tests/harness/real_program.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t Page = 4096;

// The host's files but the program and the filler, which no run may touch,
// and the error log, which a failure may well write.
std::map<std::string, std::string> Files(const HostDir& host) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(host.dir)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && name != "KESTRO.EXE" && name != "FILLER" &&
            name != "DEBUG.MUL")
            files[name] = host.Read(name);
    }
    return files;
}

bool MarkerLeft(const HostDir& host) {
    for (const auto& entry : fs::directory_iterator(host.dir)) {
        const std::string name = entry.path().filename().string();
        if (name.back() == 'X' || name.back() == 'x' || name.find(".new") != std::string::npos)
            return true;
    }
    return false;
}

// The host directory on a tmpfs of its own, so that it can be filled to the
// last page or made read-only. Needs root; without it the cases are skipped.
struct SmallDisk {
    RealHost real;
    bool mounted = false;

    explicit SmallDisk(const DropFields& caller = DropFields{.speed = "0"})
        : real({"Port1 = /dev/ttyS0"}, caller) {
        real.host.Write("INFO.0", DropFile(caller));
        // The news and the tavern have lines already, so an append fits in
        // the page they hold and only a new file needs a page of its own.
        real.host.Write("LogNow.TXT", "  old news\r\n");
        real.host.Write("DarkBar.TXT", "  old tale\r\n");
    }
    ~SmallDisk() {
        if (mounted) umount2(real.Dir().c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool Mount() {
        std::map<std::string, std::string> files = Files(real.host);
        files["KESTRO.EXE"] = real.host.Read("KESTRO.EXE");
        size_t size = 64 * Page;
        for (const auto& [name, content] : files)
            size += (content.size() / Page + 1) * Page;
        const std::string options = "size=" + std::to_string(size);
        if (mount("tmpfs", real.Dir().c_str(), "tmpfs", 0, options.c_str()) != 0) return false;
        mounted = true;
        for (const auto& [name, content] : files)
            real.host.Write(name, content);
        fs::permissions(real.Program(), fs::perms::owner_all);
        return true;
    }
    // Fills the disk, then frees `pages` pages of the filler.
    void LeaveFree(int pages) const {
        const std::string filler = real.host.Path("FILLER");
        int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        const std::string chunk(Page, 'f');
        while (write(fd, chunk.data(), chunk.size()) == static_cast<ssize_t>(chunk.size())) {
        }
        const off_t full = lseek(fd, 0, SEEK_END);
        const off_t kept = full - static_cast<off_t>(pages) * static_cast<off_t>(Page);
        EXPECT_EQ(ftruncate(fd, (kept / static_cast<off_t>(Page)) * static_cast<off_t>(Page)), 0);
        close(fd);
    }
    void FreeAll() const { fs::remove(real.host.Path("FILLER")); }
    void ReadOnly() const {
        ASSERT_EQ(mount(nullptr, real.Dir().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    }
};

#define MOUNT_OR_SKIP(disk)                                                                        \
    if (!(disk).Mount()) GTEST_SKIP() << "no tmpfs of our own (needs root)"

// A run on a pty that stands in for the sysop's terminal.
struct SysopRun {
    PtyChild child;
    Program program;
    LineEnd terminal;
    SysopRun(const RealHost& real, const std::string& mode)
        : child(SpawnOnPty(real.Dir(), {real.Program(), mode})), program(child.pid),
          terminal(child.master, child.master) {}
    std::string ScreenText() {
        terminal.Drain(0.1, 2);
        TermScreen screen;
        Feed(screen, terminal.seen);
        // Rows joined as they stand, so that a reason wrapped at the edge reads whole.
        std::string text;
        for (int row = 1; row <= TermScreen::kRows; ++row)
            text += TextAt(screen, row, 1, TermScreen::kCols);
        return text;
    }
};

TEST(FileFaults, FullDiskAtTheStartEndsTheVisitWithTheReasonOnTheScreen) {
    SmallDisk disk;
    MOUNT_OR_SKIP(disk);
    disk.LeaveFree(0);
    const auto before = Files(disk.real.host);
    SysopRun run(disk.real, "LOCAL");
    EXPECT_EQ(run.program.Finish(10), 1);
    const std::string shown = run.ScreenText();
    EXPECT_NE(shown.find("No space left on device"), std::string::npos) << shown;
    EXPECT_EQ(Files(disk.real.host), before);
    EXPECT_FALSE(MarkerLeft(disk.real.host));
}

// The day is recorded with the board, before any prize goes out: a prize the
// disk refuses is lost, never paid twice.
TEST(FileFaults, FullDiskDuringTheMailLeavesNoHalfBlockAndTheDayRecorded) {
    SmallDisk disk;
    // The caller's record is there to be written in place.
    disk.real.host.Write("KESTRO.DTE", DayBytes(FirstDay));
    MOUNT_OR_SKIP(disk);
    // A marker's page is there, a new MAIL0.DAT's is not.
    disk.LeaveFree(1);
    SysopRun run(disk.real, "LOCAL");
    GamePlayer player(run.terminal);
    ASSERT_TRUE(player.AcceptInvitation() && player.PickCard() && player.ChooseLetters() &&
                player.ReachSolving() && player.AnswerAll())
        << player.failure;
    EXPECT_EQ(run.program.Finish(10), 1);
    const std::string shown = run.ScreenText();
    EXPECT_NE(shown.find("MAIL0.DAT"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("A roar of approval"), std::string::npos) << "no verdict for a lost prize";
    EXPECT_EQ(disk.real.ReadAnyCase("MAIL0.DAT"), "") << "no half block";
    EXPECT_TRUE(disk.real.PlayedTodayRecorded());
    EXPECT_FALSE(MarkerLeft(disk.real.host));
    disk.FreeAll();
}

// Without room for the day, the visit ends before the board: nothing dealt,
// and the caller may call again once the disk has room.
TEST(FileFaults, FullDiskForTheDayEndsTheVisitBeforeTheBoard) {
    SmallDisk disk;
    MOUNT_OR_SKIP(disk);
    // Room for the markers, none for a first record of KESTRO.DTE.
    disk.LeaveFree(1);
    SysopRun run(disk.real, "LOCAL");
    GamePlayer player(run.terminal);
    ASSERT_TRUE(player.AcceptInvitation() && player.PickCard()) << player.failure;
    EXPECT_EQ(run.program.Finish(10), 1);
    const std::string shown = run.ScreenText();
    EXPECT_NE(shown.find("KESTRO.DTE: No space left on device"), std::string::npos) << shown;
    EXPECT_EQ(run.terminal.seen.find(std::string(3, '\xDC')), std::string::npos) << "no board";
    EXPECT_FALSE(disk.real.PlayedTodayRecorded());
    EXPECT_FALSE(MarkerLeft(disk.real.host));
    disk.FreeAll();
}

TEST(FileFaults, FullDiskDuringInstallLeavesTheHostAsItWas) {
    for (int pages : {0, 1, 2}) {
        SCOPED_TRACE(pages);
        SmallDisk disk;
        MOUNT_OR_SKIP(disk);
        disk.real.host.Write("3RDPARTY.DAT", ";Legend of the Red Dragon 3rd party data file\r\n");
        disk.LeaveFree(pages);
        const auto before = Files(disk.real.host);
        {
            SysopRun run(disk.real, "INSTALL");
            EXPECT_EQ(run.program.Finish(10), 1);
            const std::string shown = run.ScreenText();
            EXPECT_NE(shown.find("KESTRO could not be installed:"), std::string::npos) << shown;
            EXPECT_NE(shown.find("No space left on device"), std::string::npos) << shown;
            EXPECT_NE(shown.find("Nothing was changed."), std::string::npos) << shown;
        }
        EXPECT_EQ(Files(disk.real.host), before);
        EXPECT_FALSE(MarkerLeft(disk.real.host));

        disk.FreeAll();
        SysopRun again(disk.real, "INSTALL");
        EXPECT_EQ(again.program.Finish(10), 0);
        EXPECT_NE(disk.real.host.Read("3RDPARTY.DAT").find("KESTRO.EXE *"), std::string::npos);
        EXPECT_NE(disk.real.host.Read("LogNow.TXT").find("`2nvented"), std::string::npos);
        EXPECT_EQ(disk.real.host.Read("KESTRO.DTE").size(), 2000u);
    }
}

TEST(FileFaults, ReadOnlyHostDirectorySaysWhyOnTheScreen) {
    struct Case {
        const char* mode;
        const char* said;
    };
    for (const Case& c : {Case{"LOCAL", "Read-only file system"},
                          Case{"INSTALL", "KESTRO could not be installed:"}}) {
        SCOPED_TRACE(c.mode);
        SmallDisk disk;
        MOUNT_OR_SKIP(disk);
        disk.real.host.Write("3RDPARTY.DAT", ";Legend of the Red Dragon 3rd party data file\r\n");
        disk.ReadOnly();
        SysopRun run(disk.real, c.mode);
        EXPECT_EQ(run.program.Finish(10), 1);
        const std::string shown = run.ScreenText();
        EXPECT_NE(shown.find(c.said), std::string::npos) << shown;
        EXPECT_NE(shown.find("Read-only file system"), std::string::npos) << shown;
    }
}

TEST(FileFaults, CheckOfAReadOnlyHostDirectorySaysNothingCanBeWritten) {
    SmallDisk disk;
    MOUNT_OR_SKIP(disk);
    disk.real.host.Write("3RDPARTY.DAT", ";Legend of the Red Dragon 3rd party data file\r\n");
    {
        SysopRun install(disk.real, "INSTALL");
        ASSERT_EQ(install.program.Finish(10), 0);
    }
    disk.ReadOnly();
    SysopRun run(disk.real, "--check");
    EXPECT_EQ(run.program.Finish(10), 1);
    run.terminal.Drain(0.1, 2);
    const std::string& said = run.terminal.seen;
    const std::string dir = fs::canonical(disk.real.Dir()).string() + "/";
    for (const std::string& wrong :
         {"WRONG: no file can be created in " + dir + ": Read-only file system",
          "WRONG: cannot open " + dir + "KESTRO.DTE: Read-only file system; a run stops at it",
          "WRONG: cannot create " + dir + "DEBUG.MUL: Read-only file system"})
        EXPECT_NE(said.find(wrong), std::string::npos) << wrong << "\nin:\n" << said;
}

// Found at the start, not at the prize: the caller is never invited, and
// the day stays the caller's.
TEST(FileFaults, MailFileThatIsADirectoryEndsTheVisitAtTheStartWithTheDayUnspent) {
    RealHost real({"Port1 = /dev/ttyS0"}, DropFields{.speed = "0"});
    real.host.Write("INFO.0", DropFile(DropFields{.speed = "0"}));
    fs::create_directory(real.host.Path("MAIL0.DAT"));
    SysopRun run(real, "LOCAL");
    EXPECT_EQ(run.program.Finish(10), 1);
    run.terminal.Drain(0.1, 2);
    EXPECT_EQ(run.terminal.seen.find(Invitation), std::string::npos) << run.terminal.seen;
    EXPECT_NE(real.ErrorLog().find("MAIL0.DAT is a directory, not a file"), std::string::npos)
        << real.ErrorLog();
    EXPECT_FALSE(real.PlayedTodayRecorded());
    EXPECT_FALSE(MarkerLeft(real.host));
}

// An empty one is taken over by its entry; one that holds files is no
// marker the module may remove.
TEST(FileFaults, MarkerThatIsADirectoryWithFilesEndsTheVisitAfterTheWait) {
    RealHost real({"Port1 = /dev/ttyS0"}, DropFields{.speed = "0"});
    real.host.Write("INFO.0", DropFile(DropFields{.speed = "0"}));
    fs::create_directory(real.host.Path("Player.DaX"));
    real.host.Write("Player.DaX/kept", "the sysop's");
    SysopRun run(real, "LOCAL");
    EXPECT_EQ(run.program.Finish(15), 1);
    run.terminal.Drain(0.1, 2);
    EXPECT_NE(run.terminal.seen.find("Denied.... inform your sysop !"), std::string::npos);
    EXPECT_NE(real.ErrorLog().find("Player.DaX: Directory not empty"), std::string::npos)
        << real.ErrorLog();
    EXPECT_TRUE(fs::is_directory(real.host.Path("Player.DaX"))) << "not ours to remove";
}

// The host's player file missing or cut short reads as empty records: the
// caller plays on at level 0, and the file is never created or written.
TEST(FileFaults, PlayerFileMissingOrShortReadsAsEmptyRecords) {
    for (size_t keep : {size_t{0}, size_t{118}, size_t{236 + 100}}) {
        SCOPED_TRACE(keep);
        RealHost real({"Port1 = /dev/ttyS0"}, DropFields{.speed = "0"});
        real.host.Write("INFO.0", DropFile(DropFields{.speed = "0"}));
        real.PlayedToday();
        const std::string players = real.host.Read("Player.Dat");
        if (keep > 0) {
            real.host.Write("Player.Dat", players.substr(0, keep));
        } else {
            fs::remove(real.host.Path("Player.Dat"));
        }
        SysopRun run(real, "LOCAL");
        ASSERT_NE(run.terminal.ReadUntil({"Press a key, "}, 10), "")
            << testing::PrintToString(run.terminal.seen);
        run.terminal.Type("x");
        EXPECT_EQ(run.program.Finish(10), 0);
        EXPECT_FALSE(MarkerLeft(real.host));
        EXPECT_EQ(real.host.Exists("Player.Dat"), keep > 0);
        if (keep > 0) {
            EXPECT_EQ(real.host.Read("Player.Dat"), players.substr(0, keep));
        }
        EXPECT_FALSE(real.host.Exists("DEBUG.MUL")) << real.ErrorLog();
    }
}

// With the error log unwritable too and no terminal of the sysop's, the
// reason goes to standard error, unless that is the caller's own line, as
// when a BBS hands the door one socket for all three streams.
TEST(FileFaults, AnUnloggedReasonGoesToStandardErrorButNeverToTheCaller) {
    for (const bool errorOnTheLine : {false, true}) {
        SCOPED_TRACE(errorOnTheLine ? "standard error is the caller's socket" : "a pipe");
        RealHost real({"Port1 = stdio"});
        fs::create_directory(real.host.Path("DEBUG.MUL"));
        int ends[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        int err[2];
        ASSERT_EQ(pipe2(err, O_CLOEXEC), 0);
        ChildStreams streams;
        streams.in = streams.out = ends[1];
        streams.err = errorOnTheLine ? ends[1] : err[1];
        Program program(SpawnDetached(real.Dir(), real.VisitArgs(), streams));
        close(ends[1]);
        close(err[1]);
        LineEnd caller(ends[0], ends[0]);
        LineEnd standardError(err[0], -1);
        EXPECT_EQ(program.Finish(10), 1);
        caller.Drain(0.1, 2);
        standardError.Drain(0.1, 2);
        const std::string reason = real.Dir() + "/DEBUG.MUL is a directory";
        EXPECT_EQ(caller.seen.find(reason), std::string::npos) << caller.seen;
        EXPECT_EQ(standardError.seen.find(reason) != std::string::npos, !errorOnTheLine)
            << standardError.seen;
    }
}

} // namespace
